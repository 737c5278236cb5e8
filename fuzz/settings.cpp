// TUMBLIX.SET as the program reads it at start-up, then play with those settings: the input's first
// byte is the file's length (255: no file), then the file, two bytes of Bucks for the shop, then the
// keys. Each key byte names a key of either player's table, Escape, Enter, Down or none, and how many
// passes go by before the next. The program starts and the menu takes it into each of the three
// games in turn, for four hundred passes each with the keys as they come, Escape at the end;
// then the shop opens for both players with their Bucks, the keys going on until they run out and
// then both players going down to "DONE". The file must be read as it stands and never changed, or
// created whole with the defaults; a high-score table the games leave must be whole; and the shop
// must keep each player's options and Bucks in their ranges.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz/fresh.h"
#include "game/main.h"
#include "game/settings.h"
#include "game/shop.h"
#include "game/tumblix.h"
#include "hosts/headless/virtualhost.h"
#include "pc/host.h"
#include "pc/keyboard.h"

namespace {

constexpr std::uint64_t pass = 10'000'000; // 10 ms in nanoseconds
constexpr std::uint64_t gametime = 400 * pass;
constexpr int games = 3; // one player, race, kill: the first three entries of the main menu

const unsigned char defaults[34] = {0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x4B, 0x00, 0x4D, 0x00,
                                    0x48, 0x00, 0x50, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01,
                                    0x41, 0x00, 0x44, 0x00, 0x53, 0x00, 0x58, 0x00, 0x09, 0x00};

class KeyPlayer : public pc::VirtualHost {
public:
    explicit KeyPlayer(std::string keys) : VirtualHost(0), keys(std::move(keys)) { setdeadline(now()); }

    // From now on the keys go to the shop, and once they run out both players leave it.
    void toshop()
    {
        shopping = true;
        setdeadline(now());
    }

protected:
    void reached() override
    {
        if (shopping) {
            if (!nextkey()) {
                for (int p = 0; p < 2; ++p) {
                    for (int i = 0; i < 9; ++i) {
                        queuetable(p, comright);
                    }
                    queuetable(p, comdrop);
                }
            }
            return;
        }
        if (now() >= phaseend) {
            if (game == games) {
                throw pc::HostStop{0};
            }
            if (game >= 0) {
                queuekey(pc::key::escape, 0);
            }
            ++game;
            // Up to the first entry, down to the game's, and in.
            for (int i = 0; i < 6; ++i) {
                queuekey(0, pc::key::up);
            }
            for (int i = 0; i < game; ++i) {
                queuekey(0, pc::key::down);
            }
            queuekey(pc::key::enter, 0);
            phaseend = now() + gametime;
            setdeadline(now() + pass);
            return;
        }
        if (!nextkey()) {
            setdeadline(phaseend);
        }
    }

private:
    void queuetable(int p, int command)
    {
        const unsigned char* key = setup[p].key[command];
        queuekey(key[0], key[1]);
    }

    // Queues the next key of the input and sets the time of the one after; false when none is left.
    bool nextkey()
    {
        if (next == keys.size()) {
            setdeadline(never);
            return false;
        }
        const auto byte = static_cast<unsigned char>(keys[next++]);
        const int choice = byte % 16;
        if (choice < 10) {
            queuetable(choice / 5, choice % 5);
        } else if (choice == 10) {
            queuekey(pc::key::escape, 0);
        } else if (choice == 11) {
            queuekey(pc::key::enter, 0);
        } else if (choice == 12) {
            queuekey(0, pc::key::down);
        }
        setdeadline(now() + (1 + byte / 16) * pass);
        return true;
    }

    std::string keys;
    std::size_t next = 0;
    int game = -1;
    std::uint64_t phaseend = 0;
    bool shopping = false;
};

int run(int (*what)())
{
    try {
        return what();
    } catch (const pc::HostStop& stop) {
        return stop.status;
    }
}

bool inladder(std::int8_t value, std::initializer_list<int> ladder)
{
    for (int step : ladder) {
        if (value == step) {
            return true;
        }
    }
    return false;
}

// Whether each option of the record is one the game itself can give.
struct Options {
    bool next, lower, speed, set;
};

Options options(const playertype& p)
{
    return {inladder(p.next, {0, 1}), inladder(p.lower, {0, 1}), inladder(p.speed, {3, 4, 6}),
            inladder(p.set, {0, 1, 2})};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t length = input.byte();
    const bool present = length != 255;
    const std::string file = present ? input.bytes(length % 48) : std::string();
    const std::int8_t bucks[2] = {static_cast<std::int8_t>(input.byte() % 128),
                                  static_cast<std::int8_t>(input.byte() % 128)};
    KeyPlayer host(input.rest());
    freshstart(host);
    if (present) {
        putfile("TUMBLIX.SET", reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    }

    require(run(gamemain) == 0, "the program did not end cleanly");

    std::string after;
    require(getfile("TUMBLIX.SET", after), "the settings file has gone");
    const std::string expected = present ? file : std::string(reinterpret_cast<const char*>(defaults), 34);
    require(after == expected, "the settings file was changed");
    unsigned char read[34] = {};
    std::memcpy(read, expected.data(), expected.size() < 34 ? expected.size() : 34);
    require(std::memcmp(setup, read, 34) == 0, "the settings are not the file's bytes");
    std::string table;
    if (getfile("TUMBLIX.HI", table)) {
        require(table.size() == 90, "the high-score table is not whole");
    }

    // The shop, with the two-player game's wells and panels.
    initplayer(1);
    initplayer(2);
    Options before[2];
    for (int p = 0; p < 2; ++p) {
        player[p].bucks = bucks[p];
        before[p] = options(player[p]);
    }
    host.toshop();
    int x[2] = {206, 15};
    int dlx[2] = {127, 127};
    int dly[2] = {5, 106};
    try {
        shop(x, dlx, dly);
    } catch (const pc::HostStop&) {
        leave(); // a table without the keys to leave the shop: it waits for them
        return 0;
    }
    for (int p = 0; p < 2; ++p) {
        require(player[p].bucks >= 0, "the shop took more Bucks than there were");
        const Options now = options(player[p]);
        require((!before[p].next || now.next) && (!before[p].lower || now.lower) && (!before[p].speed || now.speed) &&
                    (!before[p].set || now.set),
                "the shop took an option out of its range");
    }
    leave();
    return 0;
}
