/*
 * Turns the command line into an Options value, or into an exit status when the program is to end
 * at once. parseoptions looks an argument up in the table, fetches a value if the entry takes one
 * and hands it to the entry's apply function, which writes into the caller's Options. printhelp
 * walks the same table, so a new entry is parsed and listed without further code. --help and
 * --version stand outside the table and act as soon as the loop reaches them.
 */
#include "hosts/window/options.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace sdl {

namespace {

struct Option {
    const char* name;
    const char* value; // what it takes, nullptr for nothing
    const char* help;
    // False, with `error` saying why, for a value it cannot take.
    bool (*apply)(Options& options, const std::string& value, std::string& error);
};

const Option table[] = {
    {"--desktop", nullptr, "play in the per-user data folder, as the desktop entry does (see FILES)",
     [](Options& options, const std::string&, std::string&) { return options.desktop = true; }},
    {"--cpu", "1|2|1,2", "the computer plays player 1, player 2 or both",
     [](Options& options, const std::string& value, std::string& error) {
         // The assignment is also the result: a value that parses leaves computerchosen true, and
         // false makes parseoptions report the error.
         return options.computerchosen = cpu::parseplayers(value, options.computer, error);
     }},
    {"--skill", "1-5[,1-5]", "how well the computer plays: 1 gentle to 5 strong (3), or 5,3 for each player",
     [](Options& options, const std::string& value, std::string& error) {
         return options.computerchosen = cpu::parseskill(value, options.computer, error);
     }},
    {"--record", "FILE", "also write a replay of the run to FILE",
     [](Options& options, const std::string& value, std::string& error) {
         // The message is set before the value is checked; parseoptions reads it only after a
         // false result. An empty name has to fail here, since main takes an empty string to mean
         // that the option was not given.
         error = "--record needs a file name";
         options.record = value;
         return !value.empty();
     }},
    {"--replay", "FILE", "show the replay in FILE: Space pauses, Right held runs it fast, Escape ends it",
     [](Options& options, const std::string& value, std::string& error) {
         error = "--replay needs a file name";
         options.replay = value;
         return !value.empty();
     }},
};

const char about[] = "usage: tumblix [OPTION]...\n"
                     "A falling-block puzzle game for one player, or two at one keyboard, in a window.\n"
                     "\n"
                     "Options:\n";

const char files[] = "\n"
                     "Keys: player 1 moves with Left and Right, turns with Up, lowers with Down and drops with\n"
                     "Enter; player 2 uses A, D, S, X and Tab. The arrows and Enter work the menus, Escape leaves\n"
                     "a game, Alt+Enter toggles full screen, PrintScreen saves a picture of the screen. Gamepads\n"
                     "stand in for the two players' keys. tumblix-setup changes keys and options.\n"
                     "\n"
                     "FILES, kept in the working directory (with --desktop: $XDG_DATA_HOME/tumblix, normally\n"
                     "~/.local/share/tumblix, made when missing):\n"
                     "  TUMBLIX.SET  the settings and both players' keys, made with the defaults when missing\n"
                     "  TUMBLIX.HI   the ten best results\n"
                     "  ALPHA.SET    the font; without it the same font built into the program is used\n";

void printhelp()
{
    std::fputs(about, stdout);
    const auto line = [](const std::string& option, const char* help) {
        std::printf("  %-18s %s\n", option.c_str(), help);
    };
    // Name and value are joined first, then padded as one column of 18: "--skill 1-5[,1-5]" takes
    // 17 of them. A longer one would push its help text to the right, not be cut.
    for (const Option& option : table) {
        line(std::string(option.name) + (option.value != nullptr ? std::string(" ") + option.value : ""), option.help);
    }
    line("--help", "show this and leave");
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
        if (argument == "--help") {
            printhelp();
            // An optional holding 0 still counts as a status, so main ends here too; only nullopt
            // lets the program go on.
            return 0;
        }
        if (argument == "--version") {
            std::printf("tumblix %s\n", TUMBLIX_VERSION);
            return 0;
        }
        const Option* found = nullptr;
        for (const Option& option : table) {
            // The whole argument must match, so "--cpu=1" is an unknown option and the value has
            // to be the next argument.
            if (argument == option.name) {
                found = &option;
            }
        }
        if (found == nullptr) {
            // rfind from position 0 can match only at the start, which makes it a test for a
            // leading dash: "-x" is an unknown option, "x" a stray argument.
            return mistake(argument.rfind('-', 0) == 0 ? "unknown option " + argument
                                                       : "takes no arguments, not " + argument);
        }
        std::string value;
        if (found->value != nullptr) {
            if (i + 1 == argc) {
                return mistake(argument + " needs a value: " + found->value);
            }
            // Taken as it stands, even with a leading dash: "--record --cpu" records to a file
            // named --cpu.
            value = argv[++i];
        }
        if (std::string error; !found->apply(options, value, error)) {
            return mistake(error);
        }
    }
    // Checked after the loop, so the order of the options on the command line does not matter.
    if (!options.replay.empty() && (options.computerchosen || !options.record.empty())) {
        return mistake("a replay brings its own players and is not recorded again");
    }
    return std::nullopt;
}

} // namespace sdl
