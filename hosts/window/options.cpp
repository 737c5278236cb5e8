/*
 * Turns the words of the command line into an `Options`, or ends the program early with a status.
 * Each word is looked up in one table, whose row says how many further words belong to it and
 * holds the function that checks and stores them; the help is printed from the same table.
 * Combinations that make no sense are mostly refused after the last word has been read, so that
 * the order of the options does not matter there. A refusal may leave `options` partly filled.
 */
#include "hosts/window/options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/net/joincode.h"

namespace window {

namespace {

// A row of the table below. `apply` is a plain function pointer, so the lambdas given for it
// capture nothing and pass on what they read through `options`. They may fill `error` before the
// outcome is known, since parseoptions reads it only after a false return.
struct Option {
    const char* name;
    const char* value; // what it takes, nullptr for nothing
    const char* help;
    // False, with `error` saying why, for a value it cannot take.
    bool (*apply)(Options& options, const std::string& value, std::string& error);
    // How many words the value is: 1, 2 (given to `apply` with a space between), or 0 for a
    // number that may be left out.
    int words = 1;
};

// One option at most says where the game's files are.
bool choosefolder(Options& options, const char* option, home::Folder folder, std::string& error)
{
    // The text is compared, so one option may be repeated: of `--folder A --folder B` the second
    // wins, while `--here --folder A` is refused.
    if (options.where != nullptr && std::strcmp(options.where, option) != 0) {
        error = std::string(options.where) + " and " + option + " both say where the game's files are: give one";
        return false;
    }
    options.where = option;
    options.folder = std::move(folder);
    return true;
}

// Reads a whole decimal number from 0 to 65535, and leaves `port` alone when it returns false.
// --watchers borrows it for its count.
bool port(const std::string& text, std::uint16_t& port)
{
    // The tests run left to right, so std::stoul sees only one to five digits and can neither
    // throw nor overflow. Five digits can still be too much: 65535 passes, 65536 does not. Leading
    // zeros are accepted, so 00080 is 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(std::stoul(text));
    return true;
}

// Shared by --join and --watch, which differ only in `role`. `value` must hold a space, which
// parseoptions puts between the two words; without one the whole text would be taken both as the
// address and as the code.
bool join(Options& options, net::Role role, const std::string& value, std::string& error)
{
    const std::size_t space = value.rfind(' ');
    if (!net::parseaddress(value.substr(0, space), options.join.address, options.join.port, error)) {
        return false;
    }
    const std::optional<std::string> code = net::normalcode(value.substr(space + 1));
    if (!code) {
        error = value.substr(space + 1) + " is no join code: four words of two syllables, such as " + net::makecode();
        return false;
    }
    // Reached only when both the address and the code were accepted; the code is kept in the form
    // normalcode gave back, not as typed.
    options.join.code = *code;
    options.join.role = role;
    options.joining = true;
    return true;
}

// --help prints the rows in this order. --help and --version have no row: parseoptions tests for
// them first, and printhelp adds their lines by hand. Defaults named in the help, such as 7345 and
// 32, are plain text and have to be kept in step with the real ones.
const Option table[] = {
    {"--here", nullptr, "play in the working folder, with the files it holds, instead of your own (see FILES)",
     [](Options& options, const std::string&, std::string& error) {
         return choosefolder(options, "--here", {home::Folder::Kind::here, {}}, error);
     }},
    {"--folder", "DIR", "play in DIR, made when missing, instead of your own folder",
     [](Options& options, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--folder needs a folder";
             return false;
         }
         return choosefolder(options, "--folder", {home::Folder::Kind::given, value}, error);
     }},
    {"--desktop", nullptr, "play in your own folder, as without --here or --folder (older desktop entries ask so)",
     [](Options& options, const std::string&, std::string& error) {
         // This stores a default folder but still sets `where`, so --desktop together with --here
         // is refused like any other pair.
         return choosefolder(options, "--desktop", {}, error);
     }},
    {"--keys", nullptr, "set both players' keys by pressing them, instead of playing",
     [](Options& options, const std::string&, std::string&) { return options.keys = true; }},
    {"--cpu", "1|2|1,2", "the computer plays player 1, player 2 or both",
     [](Options& options, const std::string& value, std::string& error) {
         return options.computerchosen = cpu::parseplayers(value, options.computer, error);
     }},
    {"--skill", "1-5[,1-5]", "how well the computer plays: 1 gentle to 5 strong (3), or 5,3 for each player",
     [](Options& options, const std::string& value, std::string& error) {
         // --skill by itself also counts as choosing the computer, so `--replay FILE --skill 3` is
         // refused just as `--replay FILE --cpu 1` is.
         return options.computerchosen = cpu::parseskill(value, options.computer, error);
     }},
    {"--record", "FILE", "also write a replay of the run to FILE",
     [](Options& options, const std::string& value, std::string& error) {
         // The message is ready before the test and ignored on success. An empty name has to be
         // refused, because the checks in parseoptions take an empty `record` to mean that the
         // option was not given; the same goes for --replay below.
         error = "--record needs a file name";
         options.record = value;
         return !value.empty();
     }},
    {"--replay", "FILE", "show the replay in FILE: Space or Pause pauses, Right held runs it fast, Escape ends it",
     [](Options& options, const std::string& value, std::string& error) {
         error = "--replay needs a file name";
         options.replay = value;
         return !value.empty();
     }},
    {"--video", "x11|sdl", "draw the window through X11 itself or through SDL (X11 where there is an X server)",
     [](Options& options, const std::string& value, std::string& error) {
         error = "--video takes x11 or sdl";
         options.video = value == "x11" ? Video::x11 : Video::sdl;
         return value == "x11" || value == "sdl";
     }},
    {"--host", "[PORT]", "host a game for a friend to join and anyone with the code to watch, on PORT (7345; 0: any)",
     [](Options& options, const std::string& value, std::string& error) {
         error = "--host takes a port from 0 to 65535, not " + value;
         options.hosting = true;
         return value.empty() || port(value, options.host.port);
     },
     0},
    {"--bind", "ADDRESS", "hosting, listen on this address of the machine only (all of them)",
     [](Options& options, const std::string& value, std::string&) {
         options.host.bind = value;
         return options.hostchosen = true;
     }},
    {"--watchers", "N", "hosting, take N watchers at most (32)",
     [](Options& options, const std::string& value, std::string& error) {
         std::uint16_t count = 0;
         error = "--watchers takes a number from 0 to 1000, not " + value;
         options.host.watchers = count;
         // port() alone would let counts up to 65535 through: 70000 fails there, 1001 fails the
         // second test, and 1000 passes.
         if (!port(value, count) || count > 1000) {
             return false;
         }
         options.host.watchers = count;
         return options.hostchosen = true;
     }},
    {"--join", "ADDRESS[:PORT] CODE", "play player 2 of the game hosted there, with your own player 1 keys",
     [](Options& options, const std::string& value, std::string& error) {
         return join(options, net::Role::guest, value, error);
     },
     2},
    {"--watch", "ADDRESS[:PORT] CODE", "watch the game hosted there",
     [](Options& options, const std::string& value, std::string& error) {
         return join(options, net::Role::watcher, value, error);
     },
     2},
};

const char about[] = "usage: tumblix [OPTION]...\n"
                     "A falling-block puzzle game for one player, or two at one keyboard, in a window.\n"
                     "\n"
                     "Options:\n";

const char files[] = "\n"
                     "Network play: the host plays as always and tells the others its address and a join code\n"
                     "(also in its window's title; behind a home router, forward TCP port 7345, or the one\n"
                     "given, to its machine). The guest plays player 2 with its own player 1 keys and leaves\n"
                     "with Escape; watchers see everything. Peers play in a temporary folder with the host's\n"
                     "files, so that their own are not touched.\n"
                     "\n"
                     "Keys: player 1 moves with Left and Right, turns with Up, lowers with Down and drops with\n"
                     "Enter; player 2 uses A, D, S, X and Tab. The arrows and Enter work the menus, Escape leaves\n"
                     "a game, Pause pauses it until any key, Alt+Enter toggles full screen, PrintScreen saves a\n"
                     "picture of the screen. Gamepads stand in for the two players' keys. tumblix --keys sets the\n"
                     "keys by pressing them, tumblix-setup changes keys and options.\n"
                     "\n"
                     "FILES, kept in your own folder, $XDG_DATA_HOME/tumblix (normally ~/.local/share/tumblix),\n"
                     "made when missing and kept yours alone (one of another user's is refused); with --here in\n"
                     "the working folder, with --folder in DIR. PrintScreen saves its pictures there too.\n"
                     "  TUMBLIX.SET  the settings and both players' keys, made with the defaults when missing\n"
                     "  TUMBLIX.HI   the ten best results\n"
                     "  ALPHA.SET    the font; without one there, the installed font, or the same font built into\n"
                     "               the program, is used\n"
                     "\n"
                     "Exit status: 0 when the game is left or its window closed; 1 without a display or a data\n"
                     "folder, or when the recording could not be written whole; 2 for a bad option. A replay\n"
                     "exits 0 when its recording is whole and every checkpoint matched (or it was ended), 3 when\n"
                     "the recording was cut short without its end and matched up to the cut, 1 when it differs\n"
                     "or the file is damaged, has bytes after its end or cannot be read.\n";

void printhelp()
{
    std::fputs(about, stdout);
    const auto line = [](const std::string& option, const char* help) {
        // Longer names would push the help out of its column, so they get a line of their own:
        // `--skill 1-5[,1-5]` has 17 characters and fits, `--join ADDRESS[:PORT] CODE` has 26 and
        // does not.
        if (option.size() > 18) {
            std::printf("  %s\n  %-18s %s\n", option.c_str(), "", help);
        } else {
            std::printf("  %-18s %s\n", option.c_str(), help);
        }
    };
    for (const Option& option : table) {
        line(std::string(option.name) + (option.value != nullptr ? std::string(" ") + option.value : ""), option.help);
    }
    line("-h, --help", "show this and leave");
    line("--version", "show the version and leave");
    std::fputs(files, stdout);
}

// One line: what is wrong, and where to read more.
int mistake(const std::string& what)
{
    std::fprintf(stderr, "tumblix: %s (see tumblix --help)\n", what.c_str());
    return 2;
}

} // namespace

std::optional<int> parseoptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Acted on as soon as it is reached: `--help --bad` prints the help, `--bad --help` is a
        // mistake, and in `--record --help` the word is taken as the file name and never gets
        // here.
        if (argument == "--help" || argument == "-h") {
            printhelp();
            return 0;
        }
        if (argument == "--version") {
            std::printf("tumblix %s\n", TUMBLIX_VERSION);
            return 0;
        }
        const Option* found = nullptr;
        for (const Option& option : table) {
            if (argument == option.name) {
                found = &option;
            }
        }
        if (found == nullptr) {
            return mistake(argument.rfind('-', 0) == 0 ? "unknown option " + argument
                                                       : "takes no arguments, not " + argument);
        }
        std::string value;
        // A following word that starts with a dash is left for the next turn of the loop. Any
        // other is taken as the value, so `--host abc` is refused by port() and not as a stray
        // argument.
        if (found->words == 0) {
            // A number if one follows.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                value = argv[++i];
            }
        } else if (found->value != nullptr) {
            // The last word needed stands at i + words. For `tumblix --join ADDRESS CODE` argc is
            // 4 and 1 + 2 is 3, which fits; without the code argc is 3 and the option is refused.
            if (i + found->words >= argc) {
                return mistake(argument + " needs " + (found->words == 2 ? "two values: " : "a value: ") +
                               found->value);
            }
            value = argv[++i];
            for (int word = 1; word < found->words; ++word) {
                value = value + " " + argv[++i];
            }
        }
        if (std::string error; !found->apply(options, value, error)) {
            return mistake(error);
        }
    }
    if (!options.replay.empty() && (options.computerchosen || !options.record.empty())) {
        return mistake("a replay brings its own players and is not recorded again");
    }
    if (options.keys && (options.computerchosen || !options.record.empty() || !options.replay.empty() ||
                         options.hosting || options.joining)) {
        return mistake("--keys sets the keys and plays no game, to be recorded, replayed, played by the computer or "
                       "over a network");
    }
    // Each condition counts as 0 or 1, so `--host --replay FILE` adds up to 2 and is refused,
    // while an ordinary game gives 0.
    if (options.hosting + options.joining + !options.replay.empty() > 1) {
        return mistake("one of --host, --join, --watch and --replay");
    }
    if (options.hostchosen && !options.hosting) {
        return mistake("--bind and --watchers go with --host");
    }
    // A watcher plays nobody, so any choice of computer is refused. For a guest plays[0] is player
    // 1, who belongs to the host: `--cpu 2` passes, `--cpu 1` and `--cpu 1,2` do not.
    if (options.joining && options.computerchosen &&
        (options.join.role == net::Role::watcher || options.computer.plays[0])) {
        return mistake("the computer plays only the guest's own well, player 2: --cpu 2 with --join");
    }
    return std::nullopt;
}

} // namespace window
