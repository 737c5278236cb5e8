// TUMBLIX.SET as the program reads it at start-up, then play with those settings: the input's first
// byte is the file's length (255: no file), then the file, then the keys. Each key byte names a key
// of either player's table, Escape, Enter, Down or none, and how many passes pass before the next.
// The program starts, Enter chooses the one-player game, and the keys play until thirty seconds of
// game time are over. The file must be read as it stands and never changed, or created whole with
// the defaults, and a high-score table the games leave must be whole.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fresh.h"
#include "game/main.h"
#include "game/settings.h"
#include "hosts/virtualhost.h"
#include "pc/host.h"
#include "pc/keyboard.h"

namespace {

constexpr std::uint64_t pass = 10'000'000; // 10 ms in nanoseconds
constexpr std::uint64_t playtime = 3000 * pass;

const unsigned char defaults[34] = {0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x4B, 0x00, 0x4D, 0x00,
                                    0x48, 0x00, 0x50, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01,
                                    0x41, 0x00, 0x44, 0x00, 0x53, 0x00, 0x58, 0x00, 0x09, 0x00};

class KeyPlayer : public pc::VirtualHost {
public:
    explicit KeyPlayer(std::string keys) : VirtualHost(0), keys(std::move(keys)), stop(now() + playtime)
    {
        setdeadline(now());
    }

protected:
    void reached() override
    {
        if (now() >= stop) {
            throw pc::HostStop{0};
        }
        if (!started) {
            started = true;
            queuekey(pc::key::enter, 0); // "1 Player Game"
            setdeadline(now() + pass);
            return;
        }
        if (next == keys.size()) {
            setdeadline(stop);
            return;
        }
        const auto byte = static_cast<unsigned char>(keys[next++]);
        const int choice = byte % 16;
        if (choice < 10) {
            const unsigned char* key = setup[choice / 5].key[choice % 5];
            queuekey(key[0], key[1]);
        } else if (choice == 10) {
            queuekey(pc::key::escape, 0);
        } else if (choice == 11) {
            queuekey(pc::key::enter, 0);
        } else if (choice == 12) {
            queuekey(0, pc::key::down);
        }
        setdeadline(now() + (1 + byte / 16) * pass);
    }

private:
    std::string keys;
    std::size_t next = 0;
    std::uint64_t stop;
    bool started = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t length = input.byte();
    const bool present = length != 255;
    const std::string file = present ? input.bytes(length % 48) : std::string();
    KeyPlayer host(input.rest());
    freshstart(host);
    if (present) {
        putfile("TUMBLIX.SET", reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    }

    int status = 0;
    try {
        status = gamemain();
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    require(status == 0, "the program did not end cleanly");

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
    leave();
    return 0;
}
