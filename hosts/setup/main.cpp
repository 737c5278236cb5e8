// tumblix-setup: shows and changes the settings in TUMBLIX.SET, which the game itself only reads.

#include <iostream>
#include <string>
#include <vector>

#include "game/settings.h"
#include "hosts/files/gamefolder.h"
#include "hosts/setup/rules.h"
#include "hosts/setup/settingsfile.h"

namespace {

// Printed on stderr after a wrong command or a wrong number of words; the long text below goes to
// stdout, and only when asked for.
const char usage[] = "usage: tumblix-setup [--here | --folder DIR] [key PLAYER ACTION KEY | set GAME OPTION VALUE]\n";

// The names and ranges here are typed by hand and repeat the tables and checks in rules.cpp, so a
// new option, value or action has to be added in both places.
const char help[] = R"(usage: tumblix-setup [--here | --folder DIR]
       tumblix-setup [--here | --folder DIR] key PLAYER ACTION KEY
       tumblix-setup [--here | --folder DIR] set GAME OPTION VALUE

Shows or changes the settings of TUMBLIX, kept in TUMBLIX.SET in the folder the game
keeps its files in: your own, $XDG_DATA_HOME/tumblix (normally ~/.local/share/tumblix),
made when missing; with --here the working folder, with --folder DIR that one, as the
game takes the same options. The game reads the file when it starts; a missing file is
made with the game's defaults first. tumblix --keys sets the keys by pressing them.

Alone, it shows both records: the one-player game's options with player 1's keys, and
the two-player games' options with player 2's keys.

key PLAYER ACTION KEY   gives player 1 or 2 the key for an action:
                        ACTION is left, right, turn, lower or drop;
                        KEY is Enter Escape Tab Space Backspace Up Down Left Right Home
                        End PgUp PgDn Ins Del F1 to F12 (in any case: up, pgdn, f5),
                        or one printable character (letters count as capitals, as
                        the game reads them)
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
  --here        the files in the working folder
  --folder DIR  the files in DIR, made when missing
  -h, --help    show this and leave
  --version     show the version and leave

Exit status: 0 when done, 1 when the file cannot be read or written, 2 for a name or
value it does not know.
)";

// Goes from the cheapest check to the riskiest step: the shape of the command, then its words,
// then the folder, then the file. No words means show; otherwise exactly four are needed, as in
// key 1 left Up. The result is the exit status described in the help.
int run(const std::vector<std::string>& words, const home::Folder& folder)
{
    if (!words.empty() && words[0] != "key" && words[0] != "set") {
        std::cerr << "tumblix-setup: unknown command '" << setuprules::shown(words[0]) << "'\n" << usage;
        return 2;
    }
    if (!words.empty() && words.size() != 4) {
        std::cerr << "tumblix-setup: " << words[0]
                  << (words[0] == "key" ? " needs PLAYER ACTION KEY\n" : " needs GAME OPTION VALUE\n") << usage;
        return 2;
    }
    // Every mistake is found before the file is touched.
    setuprules::Change change;
    // Without words the change stays default-built, with an empty error and no apply, and that is
    // how showing is told apart further down.
    if (!words.empty()) {
        change = words[0] == "key" ? setuprules::keychange(words[1], words[2], words[3])
                                   : setuprules::optionchange(words[1], words[2], words[3]);
        if (!change.error.empty()) {
            std::cerr << "tumblix-setup: " << change.error << '\n';
            return 2;
        }
    }
    std::string error;
    // The settings functions open TUMBLIX.SET by a relative name, so the folder has to be entered
    // before either of them is called.
    if (!home::enter(folder, "tumblix-setup", error)) {
        std::cerr << "tumblix-setup: " << error << '\n';
        return 1;
    }
    // A refused change has already returned, so a missing apply can only mean that no command was
    // given.
    if (!change.apply) {
        setuptype records[2];
        bool whole = true;
        // load needs somewhere to put `whole`, but nothing here looks at it: load has already
        // reported a short or long file on stderr.
        if (!settings::load(records, whole, "tumblix-setup")) {
            return 1;
        }
        std::cout << setuprules::describe(records);
        return 0;
    }
    // The callback runs between the read and the write, while the folder is locked, so apply sees
    // the records as they are now and not a copy read earlier.
    return settings::change("tumblix-setup",
                            [&](setuptype records[2]) {
                                const setuprules::Done done = change.apply(records);
                                std::cout << done.said << '\n';
                                // Notes do not make the change fail; they go to stderr so that
                                // stdout carries just the line saying what was set.
                                for (const std::string& note : done.notes) {
                                    std::cerr << "tumblix-setup: note: " << note << '\n';
                                }
                            })
               ? 0
               : 1;
}

// One line: what is wrong, and where to read more; exit status 2.
int mistake(const std::string& what)
{
    std::cerr << "tumblix-setup: " << what << " (see tumblix-setup --help)\n";
    return 2;
}

} // namespace

// Reads the arguments from left to right, and the first --help, --version or mistake ends the
// program. The known options are recognised after the command too, so key 1 left Up --here works.
int main(int argc, char** argv)
{
    std::vector<std::string> words;
    home::Folder folder;
    std::string where;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << help;
            return 0;
        }
        if (argument == "--version") {
            // TUMBLIX_VERSION has to be a string literal, as it is joined to its neighbours at
            // compile time.
            std::cout << "tumblix-setup " TUMBLIX_VERSION "\n";
            return 0;
        }
        if (argument == "--here" || argument == "--folder") {
            // The end of the arguments is tested first, because argv[argc] is a null pointer and
            // must not be looked into.
            if (argument == "--folder" && (i + 1 == argc || argv[i + 1][0] == '\0')) {
                return mistake("--folder needs a folder");
            }
            // Only two different options clash. The same one may be repeated, and the last
            // --folder wins.
            if (!where.empty() && where != argument) {
                return mistake(where + " and " + argument + " both say where the game's files are: give one");
            }
            where = argument;
            // ++i uses up DIR here, so a folder name starting with a dash is not taken for an
            // option; with --here that branch is not evaluated and nothing is skipped.
            folder = argument == "--here" ? home::Folder{home::Folder::Kind::here, {}}
                                          : home::Folder{home::Folder::Kind::given, argv[++i]};
            continue;
        }
        // A lone "-" is a key name, and -1 a level.
        if (argument.size() > 1 && argument[0] == '-' && words.empty()) {
            return mistake("unknown option " + setuprules::shown(argument));
        }
        words.push_back(argument);
    }
    return run(words, folder);
}
