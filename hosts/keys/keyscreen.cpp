#include "hosts/keys/keyscreen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "13h/13h.h"
#include "game/menus.h"
#include "game/settings.h"
#include "hosts/keys/keynames.h"
#include "hosts/setup/settingsfile.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace keys {

namespace {

const char* const commands[5] = {"Move Left", "Move Right", "Turn", "Lower", "Drop"};

// Where the two players' tables stand: player 1 on the right, as their wells are.
constexpr int columnx[2] = {170, 50};
constexpr int valuex = 66; // from a column's left
constexpr int top = 50;    // the players' names; the commands below, a row each
constexpr int row = 10;
constexpr int asky = 126;
constexpr int sayy = 140;

// The highlight on the command being asked for, as the menus light their entries.
void light(int player, int command, bool on)
{
    const int y = top + row * (command + 1);
    invbar(columnx[player] - 4, y - 1, columnx[player] + 105, y + 5, on ? 25 : 231);
}

void showkey(int player, int command, const unsigned char key[2])
{
    const int x = columnx[player] + valuex;
    const int y = top + row * (command + 1);
    bar(x, y, x + 39, y + 5, 0);
    outtextxy(x, y, pc::keyname({key[0], key[1]}).substr(0, 6).c_str());
}

// A line of its own, cleared first.
void say(const std::string& text, int y)
{
    bar(10, y, 309, y + 5, 0);
    centre(text.c_str(), y);
}

void drawscreen(const setuptype records[2])
{
    bar(0, 0, 319, 199, 0);
    centre("DEFINE KEYS", 20);
    rectangle(30, top - 10, 289, top + row * 6 + 4, 15);
    for (int player = 0; player < 2; ++player) {
        outtextxy(columnx[player], top, player == 0 ? "Player 1" : "Player 2");
        for (int command = 0; command < 5; ++command) {
            outtextxy(columnx[player], top + row * (command + 1), commands[command]);
            showkey(player, command, records[player].key[command]);
        }
    }
    say("Escape leaves without saving", 180);
}

// Which command of the keys given so far has this key, if any: its player and command.
bool taken(const setuptype records[2], int asked, const unsigned char key[2], int& player, int& command)
{
    for (int given = 0; given < asked; ++given) {
        player = given / 5;
        command = given % 5;
        const unsigned char* has = records[player].key[command];
        if (has[0] == key[0] && has[1] == key[1]) {
            return true;
        }
    }
    return false;
}

} // namespace

int definekeys(const char* program)
{
    setuptype records[2];
    bool whole = true;
    if (!settings::load(records, whole, program)) {
        return 1;
    }
    setmode(0x13);
    loadalpha();
    drawscreen(records);
    unsigned char key[2] = {};
    for (int asked = 0; asked < 10;) {
        const int player = asked / 5;
        const int command = asked % 5;
        light(player, command, true);
        say(std::string("Press Player ") + (player == 0 ? "1" : "2") + "'s key for " + commands[command], asky);
        getkey(&key[0], &key[1]);
        light(player, command, false);
        if (key[0] == pc::key::escape && key[1] == 0) {
            setmode(3);
            return 0;
        }
        int hasplayer = 0;
        int hascommand = 0;
        if (taken(records, asked, key, hasplayer, hascommand)) {
            say(pc::keyname({key[0], key[1]}) + " is Player " + (hasplayer == 0 ? "1" : "2") + "'s " +
                    commands[hascommand] + " already",
                sayy);
            continue;
        }
        say("", sayy);
        records[player].key[command][0] = key[0];
        records[player].key[command][1] = key[1];
        showkey(player, command, key);
        ++asked;
    }
    // Read again, so that only the keys change of what is there now.
    const bool saved = settings::change(program, [&](setuptype now[2]) {
        for (int player = 0; player < 2; ++player) {
            std::memcpy(now[player].key, records[player].key, sizeof now[player].key);
        }
    });
    say("", asky);
    say(saved ? "Keys saved" : "The keys could not be saved", asky);
    say("Press any key", 180);
    getkey(&key[0], &key[1]);
    setmode(3);
    return saved ? 0 : 1;
}

} // namespace keys
