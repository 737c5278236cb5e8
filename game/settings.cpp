#include "game/settings.h"

#include <cstdio>
#include <cstring>

#include "game/files.h"
#include "game/menus.h"
#include "game/tumblix.h"
#include "pc/files.h"

setuptype setup[2];

const setuptype setupdefaults[2] = {
    {0, 1, 1, 0, 4, 0, 0, {{0, 75}, {0, 77}, {0, 72}, {0, 80}, {13, 0}}},
    {0, 0, 0, 0, 4, 1, 1, {{65, 0}, {68, 0}, {83, 0}, {88, 0}, {9, 0}}},
};

setupread readsetup(const char* name, setuptype records[2], std::size_t& length)
{
    length = 0;
    std::FILE* file = pc::openfile(name, "rb");
    if (file == nullptr) {
        return setupread::missing;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(records);
    for (; length < 2 * sizeof(setuptype); ++length) {
        const int byte = std::fgetc(file);
        if (byte == EOF) {
            break;
        }
        bytes[length] = static_cast<unsigned char>(byte);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::memcpy(records, setupdefaults, sizeof setupdefaults); // there but unreadable: play, leave it be
        return setupread::unreadable;
    }
    return setupread::read;
}

void loadsetup()
{
    std::size_t length = 0;
    if (readsetup("TUMBLIX.SET", setup, length) != setupread::missing) {
        return;
    }
    std::memcpy(setup, setupdefaults, sizeof setup);
    createfile("TUMBLIX.SET", setup, sizeof setup);
}

void setsetup()
{
    static const char* const entries[6] = {
        "Define Player 1 Keys",          "Define Player 2 Keys",          "Calibrate Player 1 Joystick",
        "Define 1 Player Game Settings", "Define 2 Player Game Settings", "Back To Main Menu",
    };
    for (;;) {
        for (int i = 0; i < 6; ++i) {
            std::strcpy(sel[i], entries[i]);
        }
        const int choice = menu("SETUP MENU", 6);
        if (choice == 0 || choice == 1) {
            setkeys(choice + 1);
        } else if (choice == 5) {
            return;
        }
    }
}

void setkeys(int) {}

void initplayer(int p)
{
    if (p < 0 || p > 2) {
        return;
    }
    const setuptype& from = setup[p == 0 ? 0 : 1];
    playertype& to = player[p == 0 ? 0 : p - 1];
    to.score = 0;
    // A first level the tables do not have starts the game at the first level.
    to.level = from.flevel >= 0 && from.flevel <= 9 ? from.flevel : 0;
    to.rows = rows[to.level];
    to.bucks = 0;
    to.max = wellheight;
    to.lower = from.lower;
    to.next = from.next;
    to.set = from.set;
    to.speed = from.speed;
    bgscore[p == 0 ? 0 : p - 1] = 0;
}

char getcom(unsigned char ch1, unsigned char ch2, int player)
{
    return tablecom(setup[player], setupdefaults[player], ch1, ch2);
}

char tablecom(const setuptype& table, const setuptype& defaults, unsigned char ch1, unsigned char ch2)
{
    if (ch1 == 0 && ch2 == 0) {
        return comnone; // no key was pressed
    }
    const auto unassigned = [](const unsigned char key[2]) { return key[0] == 0 && key[1] == 0; };
    const auto matches = [&](const unsigned char key[2]) { return key[0] == ch1 && key[1] == ch2; };
    for (char i = 0; i < 5; ++i) {
        if (matches(table.key[static_cast<int>(i)])) {
            return i;
        }
    }
    // An entry without a key, as a short or hand-made file leaves, keeps the player's default key,
    // so that no command (the drop that ends the name entry above all) is out of reach. Keys the
    // table names were tried first and keep their meaning.
    for (char i = 0; i < 5; ++i) {
        if (unassigned(table.key[static_cast<int>(i)]) && matches(defaults.key[static_cast<int>(i)])) {
            return i;
        }
    }
    return comnone;
}
