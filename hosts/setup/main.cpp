// tumblix-setup: shows and changes the settings in TUMBLIX.SET, which the game itself only reads.

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "game/settings.h"
#include "hosts/keynames.h"
#include "hosts/setup/replacefile.h"

namespace {

constexpr char settingsfile[] = "TUMBLIX.SET";
constexpr std::size_t filesize = sizeof setup;

const char usage[] = "usage: tumblix-setup [key PLAYER ACTION KEY | set GAME OPTION VALUE]\n";

const char help[] = R"(usage: tumblix-setup
       tumblix-setup key PLAYER ACTION KEY
       tumblix-setup set GAME OPTION VALUE

Shows or changes the settings of TUMBLIX, kept in TUMBLIX.SET in the working directory
(for the game started from the desktop: $XDG_DATA_HOME/tumblix, normally
~/.local/share/tumblix). The game reads the file when it starts; a missing file is made
with the game's defaults first.

Alone, it shows both records: the one-player game's options with player 1's keys, and
the two-player games' options with player 2's keys.

key PLAYER ACTION KEY   gives player 1 or 2 the key for an action:
                        ACTION is left, right, turn, lower or drop;
                        KEY is Enter Escape Tab Space Backspace Up Down Left Right Home
                        End PgUp PgDn Ins Del F1 to F12, or one printable character
                        (letters count as capitals, as the game reads them)
set GAME OPTION VALUE   sets an option of the one-player game (1p) or the two-player
                        games (2p):
                          level        first level, 1 to 10
                          lower        on or off: the lower key moves the piece down
                          next         on or off: the next piece is shown
                          set          normal, extended or simplified shapes
                          speed        fast, normal or slow
                          same-pieces  on or off: both players get the same pieces (2p)
                          shop         on or off: the shop between levels of the kill
                                       game (2p)

Options:
  --help      show this and leave
  --version   show the version and leave

Exit status: 0 when done, 1 when the file cannot be read or written, 2 for a name or
value it does not know.
)";

const char* const actionnames[5] = {"left", "right", "turn", "lower", "drop"};

struct Word {
    const char* name;
    int value;
};

constexpr Word switches[] = {{"off", 0}, {"on", 1}};
constexpr Word shapesets[] = {{"normal", 0}, {"extended", 1}, {"simplified", 2}};
constexpr Word speeds[] = {{"fast", 3}, {"normal", 4}, {"slow", 6}};

// Thrown for a name or a value the tool does not know: the message, and exit status 2.
struct Unknown {
    std::string message;
};

template <std::size_t n> bool findword(const Word (&words)[n], const std::string& name, int& value)
{
    for (const Word& word : words) {
        if (name == word.name) {
            value = word.value;
            return true;
        }
    }
    return false;
}

template <std::size_t n> std::string wordfor(const Word (&words)[n], int value)
{
    for (const Word& word : words) {
        if (value == word.value) {
            return word.name;
        }
    }
    return std::to_string(value) + " (not one the game knows)";
}

template <std::size_t n> std::string choices(const Word (&words)[n])
{
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        list += i == 0 ? "" : i + 1 == n ? " or " : ", ";
        list += words[i].name;
    }
    return list;
}

std::string lowercase(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The switches are non-zero for on, as the game tests them.
std::string onoff(std::int8_t value)
{
    return value != 0 ? "on" : "off";
}

std::string levelname(std::int8_t flevel)
{
    if (flevel >= 0 && flevel <= 9) {
        return std::to_string(flevel + 1);
    }
    return std::to_string(flevel) + " stored (not a level: the game starts at level 1)";
}

// `standard` is the default key the game uses for an entry that holds none.
std::string keytext(const unsigned char key[2], const unsigned char standard[2])
{
    std::string name = pc::keyname({key[0], key[1]});
    if (key[1] == 0 && std::islower(key[0])) {
        name += " (never pressed: the game reads letters as capitals)";
    } else if (key[0] == 0 && key[1] == 0) {
        name += " (none stored: the game uses " + pc::keyname({standard[0], standard[1]}) + ")";
    }
    return name;
}

void show(const setuptype records[2])
{
    for (int record = 0; record < 2; ++record) {
        const setuptype& from = records[record];
        std::cout << (record == 0 ? "One-player game (1p):\n" : "\nTwo-player games (2p):\n");
        std::cout << "  first level:  " << levelname(from.flevel) << '\n';
        std::cout << "  lower:        " << onoff(from.lower) << '\n';
        std::cout << "  next:         " << onoff(from.next) << '\n';
        std::cout << "  shape set:    " << wordfor(shapesets, from.set) << '\n';
        std::cout << "  speed:        " << wordfor(speeds, from.speed) << '\n';
        // Stored in the one-player record too, but only the two-player games look at them.
        if (record == 1) {
            std::cout << "  same pieces:  " << onoff(from.idshape) << '\n';
            std::cout << "  shop:         " << onoff(from.buy) << '\n';
        }
        std::cout << "Player " << record + 1 << "'s keys:\n";
        for (int action = 0; action < 5; ++action) {
            const std::string label = std::string(actionnames[action]) + ":";
            std::cout << "  " << label << std::string(14 - label.size(), ' ')
                      << keytext(from.key[action], setupdefaults[record].key[action]) << '\n';
        }
    }
}

int number(const std::string& text, int lowest, int highest)
{
    if (text.empty() || text.size() > 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text.back()))) {
        return lowest - 1;
    }
    const int value = std::stoi(text);
    return value >= lowest && value <= highest ? value : lowest - 1;
}

void setkey(setuptype records[2], const std::string& playername, const std::string& actionname,
            const std::string& keyname)
{
    const int playernumber = number(playername, 1, 2);
    if (playernumber < 1) {
        throw Unknown{"no player '" + playername + "': players are 1 and 2"};
    }
    int action = 0;
    while (action < 5 && actionname != actionnames[action]) {
        ++action;
    }
    if (action == 5) {
        throw Unknown{"no action '" + actionname + "': actions are left, right, turn, lower and drop"};
    }
    pc::KeyCode key{};
    if (!pc::keynamed(keyname, key)) {
        throw Unknown{"no key '" + keyname + "': keys are " + pc::keynamelist};
    }
    // The game upper-cases what it reads, so only the capital can ever match.
    key.character = static_cast<std::uint8_t>(std::toupper(key.character));

    setuptype& to = records[playernumber - 1];
    to.key[action][0] = key.character;
    to.key[action][1] = key.code;
    std::cout << "player " << playernumber << ' ' << actionnames[action] << ": " << pc::keyname(key) << '\n';

    for (int player = 0; player < 2; ++player) {
        for (int other = 0; other < 5; ++other) {
            const unsigned char* code = records[player].key[other];
            if ((player == playernumber - 1 && other == action) || code[0] != key.character || code[1] != key.code) {
                continue;
            }
            std::cerr << "tumblix-setup: note: " << pc::keyname(key) << " is also player " << player + 1 << "'s "
                      << actionnames[other] << " key"
                      << (player == playernumber - 1 ? "; the action listed first wins\n"
                                                     : "; in two-player games it acts for both\n");
        }
    }
}

void setoption(setuptype records[2], const std::string& game, const std::string& option, const std::string& text)
{
    if (game != "1p" && game != "2p") {
        throw Unknown{"no game '" + game + "': games are 1p (the one-player game) and 2p (the two-player games)"};
    }
    setuptype& to = records[game == "1p" ? 0 : 1];
    const std::string value = lowercase(text);
    const auto bad = [&](const std::string& wanted) {
        return Unknown{option + " takes " + wanted + ", not '" + text + "'"};
    };
    int chosen = 0;
    if (option == "level") {
        chosen = number(value, 1, 10);
        if (chosen < 1) {
            throw bad("a level from 1 to 10");
        }
        to.flevel = static_cast<std::int8_t>(chosen - 1);
    } else if (option == "set") {
        if (!findword(shapesets, value, chosen)) {
            throw bad(choices(shapesets));
        }
        to.set = static_cast<std::int8_t>(chosen);
    } else if (option == "speed") {
        if (!findword(speeds, value, chosen)) {
            throw bad(choices(speeds));
        }
        to.speed = static_cast<std::int8_t>(chosen);
    } else if (option == "lower" || option == "next" || option == "same-pieces" || option == "shop") {
        if ((option == "same-pieces" || option == "shop") && game == "1p") {
            throw Unknown{option + " is an option of the two-player games only: set 2p " + option};
        }
        if (!findword(switches, value, chosen)) {
            throw bad("on or off");
        }
        std::int8_t& field = option == "lower"  ? to.lower
                             : option == "next" ? to.next
                             : option == "shop" ? to.buy
                                                : to.idshape;
        field = static_cast<std::int8_t>(chosen);
    } else {
        throw Unknown{"no option '" + option + "': options are level, lower, next, set, speed, same-pieces and shop"};
    }
    std::cout << game << ' ' << option << ": " << value << '\n';
}

// Reads the file as the game would, making it first when missing; false when it cannot be read.
bool load(setuptype records[2], bool& whole)
{
    std::size_t length = 0;
    std::memset(records, 0, filesize);
    setupread result = readsetup(settingsfile, records, length);
    if (result == setupread::missing) {
        const int openerror = errno;
        struct stat there {};
        if (stat(settingsfile, &there) == 0) {
            std::cerr << "tumblix-setup: cannot read " << settingsfile << ": " << std::strerror(openerror) << '\n';
            return false;
        }
        std::string error;
        if (!replacefile(settingsfile, setupdefaults, filesize, error)) {
            std::cerr << "tumblix-setup: " << error << '\n';
            return false;
        }
        std::memcpy(records, setupdefaults, filesize);
        std::cerr << "tumblix-setup: " << settingsfile << " was missing; made it with the game's defaults\n";
        return true;
    }
    if (result == setupread::unreadable) {
        std::cerr << "tumblix-setup: cannot read " << settingsfile << '\n';
        return false;
    }
    struct stat there {};
    const bool longer = stat(settingsfile, &there) == 0 && static_cast<std::size_t>(there.st_size) > filesize;
    whole = length == filesize && !longer;
    if (length < filesize) {
        std::cerr << "tumblix-setup: " << settingsfile << " holds " << length << " of its " << filesize
                  << " bytes; the game reads the missing ones as 0, and so does what follows\n";
    } else if (longer) {
        std::cerr << "tumblix-setup: " << settingsfile << " is longer than its " << filesize
                  << " bytes; the game ignores the rest\n";
    }
    return true;
}

bool save(const setuptype records[2], bool whole)
{
    std::string error;
    if (!replacefile(settingsfile, records, filesize, error)) {
        std::cerr << "tumblix-setup: " << error << '\n';
        return false;
    }
    if (!whole) {
        std::cerr << "tumblix-setup: " << settingsfile << " now holds exactly its " << filesize << " bytes\n";
    }
    return true;
}

int run(const std::vector<std::string>& words)
{
    if (!words.empty() && words[0] != "key" && words[0] != "set") {
        std::cerr << "tumblix-setup: unknown command '" << words[0] << "'\n" << usage;
        return 2;
    }
    if (!words.empty() && words.size() != 4) {
        std::cerr << "tumblix-setup: " << words[0]
                  << (words[0] == "key" ? " needs PLAYER ACTION KEY\n" : " needs GAME OPTION VALUE\n") << usage;
        return 2;
    }
    setuptype records[2];
    bool whole = true;
    if (!load(records, whole)) {
        return 1;
    }
    if (words.empty()) {
        show(records);
        return 0;
    }
    try {
        if (words[0] == "key") {
            setkey(records, words[1], words[2], words[3]);
        } else {
            setoption(records, words[1], words[2], words[3]);
        }
    } catch (const Unknown& unknown) {
        std::cerr << "tumblix-setup: " << unknown.message << '\n';
        return 2;
    }
    return save(records, whole) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::cout << help;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "tumblix-setup " TUMBLIX_VERSION "\n";
            return 0;
        }
        // A lone "-" is a key name.
        if (argument.size() > 1 && argument[0] == '-' && words.empty()) {
            std::cerr << "tumblix-setup: unknown option " << argument << " (try --help)\n";
            return 2;
        }
        words.push_back(argument);
    }
    return run(words);
}
