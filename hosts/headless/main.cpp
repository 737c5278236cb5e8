// tumblix-headless: the game on a virtual clock, driven by a script of keys, waits and pictures.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cpu/computer.h"
#include "hosts/files/gamefolder.h"
#include "hosts/headless/peerrun.h"
#include "hosts/headless/replayrun.h"
#include "hosts/headless/runner.h"
#include "hosts/headless/script.h"
#include "hosts/net/hosting.h"
#include "hosts/net/joincode.h"
#include "hosts/net/joining.h"
#include "hosts/replay/replay.h"

namespace {

// Goes to stdout ahead of the help for --help, and to stderr after the message for a mistake.
const char usage[] =
    "usage: tumblix-headless [--folder DIR] [--time SECONDS] [--cpu 1|2|1,2] [--skill 1-5[,1-5]] [--record FILE]\n"
    "                        SCRIPT\n"
    "       tumblix-headless --replay FILE [--keep FOLDER]\n"
    "                        [--gif OUT.gif [--from SECONDS] [--to SECONDS] [--scale 1|2|3]] [SCRIPT]\n"
    "       tumblix-headless --host PORT [--bind ADDRESS] [--code CODE] [--watchers N] [OPTION]... SCRIPT\n"
    "       tumblix-headless --join ADDRESS[:PORT] CODE [--cpu 2] [--skill 1-5] [--record FILE] [SCRIPT]\n"
    "       tumblix-headless --watch ADDRESS[:PORT] CODE [--record FILE] [SCRIPT]\n";

// The raw string starts with the line break after its opening bracket, which leaves a blank line
// between the usage and this text when both are printed.
const char help[] = R"(
TUMBLIX on a virtual clock, far faster than real time and without a window: a script types the
keys, lets game time pass and saves pictures and states; or a recorded run, replayed and checked.

Options:
  --folder DIR       keep the game's files in DIR, made when missing, instead of the working folder
  --time SECONDS     the calendar time the run starts at, in seconds since 1970 (0): it seeds
                     the pieces and gives the time of day
  --cpu 1|2|1,2      the computer plays player 1, player 2 or both
  --skill 1-5[,1-5]  how well the computer plays: 1 gentle to 5 strong (3), or 5,3 for each player
  --record FILE      also write a replay of the run to FILE, which must not exist yet
  --replay FILE      replay the run recorded in FILE as fast as it goes, checking its checkpoints
  --keep FOLDER      replay in FOLDER, made new, and leave the game's files there
  --gif OUT.gif      the replay's picture as an animated GIF
  --from SECONDS     where in the run the GIF begins, such as 12 or 1.5 (0)
  --to SECONDS       where it ends (the end of the run)
  --scale 1|2|3      each pixel of the GIF 1 x 1, 2 x 2 or 3 x 3 (1)
  --host PORT        host a networked game on PORT (0: one the system picks), on the real clock;
                     it prints the port, its addresses and the join code on stdout
  --bind ADDRESS     listen on ADDRESS only (all of the machine's addresses)
  --code CODE        the join code to use, instead of a new random one
  --watchers N       take N watchers at most (32)
  --join ADDRESS[:PORT] CODE
                     join the game hosted there as its guest, playing player 2 (port 7345)
  --watch ADDRESS[:PORT] CODE
                     watch the game hosted there
  -h, --help         show this and leave
  --version          show the version and leave

SCRIPT: one command a line; # starts a comment.
  key NAME...        queue keys: Enter Escape Tab Space Backspace Up Down Left Right Home End
                     PgUp PgDn Ins Del F1 to F12, or one printable character
  type TEXT          queue each character of TEXT
  wait MS            let MS milliseconds of game time pass
  shot FILE          the picture as shown, as an indexed PNG
  dump FILE          the same picture as 64,000 raw palette indices
  state FILE         the game's state as JSON: both players, both wells, the game being played
A replay's script takes wait, shot, dump and state, along the run's clock; the keys are the
recorded ones. So does a watcher's, along the host's game as its stream brings it. A guest's
script types the guest's keys: player 1's keys of its own TUMBLIX.SET go to the host as commands
for player 2, Escape leaves; with --cpu 2 the computer plays them. A peer's run ends when its
script does, or when the host leaves.

FILES: a run keeps TUMBLIX.SET, TUMBLIX.HI and ALPHA.SET in the working directory, or with --folder
in DIR: this is a tool for scripts, so it does not use the player's own folder as the game does
(tumblix --here plays in the working folder too). The script's files, and --record's, are written
where they are named, from the working directory. A replay runs in a temporary folder (or in
--keep's) seeded with the recorded files, so the working directory's own are neither read nor
written; the script's files and the GIF still go to the working directory.

NETWORK: a peer replays the host's game in a temporary folder seeded with the host's files, so
its own are neither read nor written (but for the guest's keys in TUMBLIX.SET); --record keeps a
replay of what it saw, which replays to the same checkpoints as the host's.

Exit status: 0 when the script ends; the game's own status when it ends by itself; 1 when a file,
the recording among them, cannot be written whole; 2 for bad options or a malformed script, before
anything runs. A replay exits 0 when its recording is whole and every checkpoint matched, its end
included; 3 when the recording was cut short without its end and every checkpoint up to the cut
matched; 1 when one did not, or the file is damaged, has bytes after its end or cannot be read.
A peer exits 0 when its script ends, the guest leaves, or the host has left; 1 when it is
refused, cannot reach the host, or sees a game that differs from the host's.
)";

// A directory opens as a file here and then reads as nothing; a pipe could not be read twice.
bool openscript(const std::string& path, std::ifstream& file)
{
    // Passing an error code keeps a missing or unreadable path from throwing; it simply counts as
    // no regular file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    file.open(path, std::ios::binary);
    return file.is_open();
}

// Reads the script once into `program`, reporting every malformed line; true when there is none and
// the whole script could be read. A replay's script only looks: its keys are the recorded ones; so
// does a watcher's. `nokeys`, when not empty, says so.
bool readscript(const std::string& path, const std::string& nokeys, headless::Program& program)
{
    std::ifstream file;
    if (!openscript(path, file)) {
        std::cerr << "tumblix-headless: cannot read " << path << '\n';
        return false;
    }
    std::vector<headless::ScriptError> errors;
    // A false return means the text itself could not be read. Malformed lines do not end the
    // reading here: they are collected in `errors` and printed together below.
    if (!headless::readscript(file, program, errors)) {
        std::cerr << "tumblix-headless: cannot read " << path << '\n';
        return false;
    }
    // The commands are parsed as usual and then walked once more, so a key command gets its own
    // message with its line number, next to any syntax errors.
    if (!nokeys.empty()) {
        headless::Program::Cursor cursor(program);
        for (headless::Command command; cursor.next(command);) {
            if (command.kind == headless::Command::Kind::keys) {
                errors.push_back({command.line, nokeys});
            }
        }
        std::stable_sort(
            errors.begin(), errors.end(),
            [](const headless::ScriptError& x, const headless::ScriptError& y) { return x.line < y.line; });
    }
    for (const headless::ScriptError& error : errors) {
        std::cerr << path << ':' << error.line << ": " << error.message << '\n';
    }
    return errors.empty();
}

bool parsetime(const std::string& text, std::int64_t& seconds)
{
    // from_chars takes a leading minus but no plus sign or spaces, and stops at the first
    // character that does not belong. Comparing `end` with the end of the text is what refuses
    // "12x", although `seconds` has already been set to 12 by then; the caller gives up in that
    // case.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Seconds with up to three decimals ("12", "1.5"), as milliseconds.
bool parseseconds(const std::string& text, std::uint64_t& milliseconds)
{
    const std::size_t point = text.find('.');
    // Without a point, `point` is npos and this takes the whole text.
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Digits are needed on both sides of a point, so ".5" and "5." are refused, and so is "1.2345"
    // with its four decimals.
    if (whole.empty() || fraction.size() > 3 || (point != std::string::npos && fraction.empty())) {
        return false;
    }
    // Padding on the right turns the decimals into thousandths: "1.5" has the fraction "5", which
    // becomes "500" and gives 1 * 1000 + 500 = 1500, while "1.05" becomes "050" and gives 1050.
    fraction.resize(3, '0');
    std::uint64_t seconds = 0;
    std::uint64_t thousandths = 0;
    const auto [wholeend, wholeerror] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    const auto [fractionend, fractionerror] = std::from_chars(fraction.data(), fraction.data() + 3, thousandths);
    // The end checks catch stray characters in either half, and unsigned parsing refuses a minus
    // sign. The limit on the seconds keeps the multiplication below far inside 64 bits.
    if (wholeerror != std::errc{} || wholeend != whole.data() + whole.size() || fractionerror != std::errc{} ||
        fractionend != fraction.data() + 3 || seconds > 100'000'000) {
        return false;
    }
    milliseconds = seconds * 1000 + thousandths;
    return true;
}

// A port number, 0 to 65535.
bool parseport(const std::string& text, std::uint16_t& port)
{
    // Parsed into a wider type so that 70000 is seen as too large instead of wrapping round to a
    // valid port. `port` is written only once the whole text has passed.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// What parseoptions gathers for main. The `given` flags are kept apart from the values because a
// value may equal its default: --time 0 leaves `calendar` as it was, yet must still be refused
// together with --replay. For the strings, empty means not given.
struct Options {
    std::int64_t calendar = 0;
    bool timegiven = false;
    cpu::Options computer;
    bool computergiven = false;
    std::string script;
    std::string record;
    std::string folder; // where the game's files are; the working folder when empty
    // A nonempty `replay.replay` is what marks the run as a replay; there is no separate flag for
    // it.
    headless::ReplayOptions replay;
    bool framinggiven = false; // --from, --to or --scale
    // Network play: hosting, or joining as the guest or a watcher.
    bool hosting = false;
    net::HostOptions host;
    bool hostgiven = false; // --bind, --code or --watchers
    bool joining = false;
    // The role inside its join options tells a guest from a watcher; `joining` is set for both.
    headless::PeerOptions peer;
};

// When the program is to end at once (after --help or --version, status 0, or a mistake, said on
// stderr with the usage, status 2) returns its status.
std::optional<int> parseoptions(int argc, char** argv, Options& options)
{
    // Returns the exit status, so that a mistake can be reported and the parsing left in one
    // statement.
    const auto fail = [](const std::string& message) {
        std::cerr << "tumblix-headless: " << message << " (see tumblix-headless --help)\n" << usage;
        return 2;
    };
    // Options are checked from left to right and the first mistake ends the parsing. Each pass
    // moves past one argument, and the step at the bottom of the loop moves past the option's
    // value too. Rules about combinations wait until after the loop, so the order of options on
    // the command line does not matter to them.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasvalue = i + 1 < argc;
        // Fetched before it is known whether the argument takes a value. It is empty when nothing
        // follows, which is why the branches check `hasvalue` or refuse an empty text.
        const std::string value = hasvalue ? argv[i + 1] : "";
        if (argument == "--help" || argument == "-h") {
            std::cout << usage << help;
            return 0;
        }
        if (argument == "--version") {
            // The version macro must be a string literal, as it is joined to its neighbours when
            // compiled.
            std::cout << "tumblix-headless " TUMBLIX_VERSION "\n";
            return 0;
        }
        if (argument == "--time") {
            if (!hasvalue || !parsetime(value, options.calendar)) {
                return fail("--time needs a whole number of seconds since 1970");
            }
            options.timegiven = true;
        } else if (argument == "--cpu" || argument == "--skill") {
            // Stands as the message when the value is missing, because then neither parser is
            // called.
            std::string error = argument + " needs a value";
            const bool parsed = hasvalue && (argument == "--cpu" ? cpu::parseplayers(value, options.computer, error)
                                                                 : cpu::parseskill(value, options.computer, error));
            if (!parsed) {
                return fail(error);
            }
            options.computergiven = true;
        } else if (argument == "--record" || argument == "--replay" || argument == "--keep" || argument == "--gif" ||
                   argument == "--folder") {
            // An empty name is refused here since the checks after the loop read an empty string
            // as an option that was not given.
            if (!hasvalue || value.empty()) {
                return fail(argument + (argument == "--folder" ? " needs a folder" : " needs a file name"));
            }
            (argument == "--record"   ? options.record
             : argument == "--replay" ? options.replay.replay
             : argument == "--keep"   ? options.replay.keep
             : argument == "--folder" ? options.folder
                                      : options.replay.gif) = value;
        } else if (argument == "--from" || argument == "--to") {
            if (!hasvalue || !parseseconds(value, argument == "--from" ? options.replay.from : options.replay.to)) {
                return fail(argument + " needs a number of seconds into the run, such as 12 or 1.5");
            }
            options.framinggiven = true;
        } else if (argument == "--scale") {
            // A missing value is empty and fails this test as well, so `hasvalue` is not needed.
            // Past it the text is exactly one digit, which makes the subtraction below enough to
            // convert it.
            if (value != "1" && value != "2" && value != "3") {
                return fail("--scale takes 1, 2 or 3");
            }
            options.replay.scale = value[0] - '0';
            options.framinggiven = true;
        } else if (argument == "--host") {
            if (!hasvalue || !parseport(value, options.host.port)) {
                return fail("--host needs a port from 0 to 65535 (0: one the system picks)");
            }
            options.hosting = true;
        } else if (argument == "--bind" || argument == "--code" || argument == "--watchers") {
            if (!hasvalue) {
                return fail(argument + " needs a value");
            }
            if (argument == "--bind") {
                options.host.bind = value;
            } else if (argument == "--code") {
                // The code is kept in the form normalcode returns, not as it was typed.
                const std::optional<std::string> code = net::normalcode(value);
                if (!code) {
                    return fail(value + " is no join code: four words of two syllables, such as " + net::makecode());
                }
                options.host.code = *code;
            } else {
                unsigned watchers = 0;
                // An empty value needs no test of its own: from_chars reports an error when there
                // are no digits.
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), watchers);
                if (error != std::errc{} || end != value.data() + value.size() || watchers > 1000) {
                    return fail("--watchers needs a number from 0 to 1000");
                }
                options.host.watchers = watchers;
            }
            options.hostgiven = true;
        } else if (argument == "--join" || argument == "--watch") {
            net::JoinOptions& join = options.peer.join;
            std::string error;
            // These two options take two values, the address at i + 1 and the code at i + 2, so
            // both positions must lie before argc.
            if (i + 2 >= argc) {
                return fail(argument + " needs an address and a join code");
            }
            if (!net::parseaddress(value, join.address, join.port, error)) {
                return fail(error);
            }
            const std::optional<std::string> code = net::normalcode(argv[i + 2]);
            if (!code) {
                return fail(std::string(argv[i + 2]) + " is no join code: four words of two syllables");
            }
            join.code = *code;
            join.role = argument == "--join" ? net::Role::guest : net::Role::watcher;
            // Catches the same option given twice as well as one of each. The join options have
            // been overwritten by now, but the failure ends the program before they are used.
            if (options.joining) {
                return fail("one of --join and --watch");
            }
            options.joining = true;
            // Moves past the address; the common step at the bottom of the loop then moves past
            // the code.
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here, as the test asks for more than one character; it is
            // taken as a script's name.
            return fail("unknown option " + argument);
        } else if (!options.script.empty()) {
            return fail("one script only");
        } else {
            options.script = argument;
            // A script's name has no value after it, so the common step below must be skipped or
            // the next argument would be lost.
            continue;
        }
        ++i;
    }
    const headless::ReplayOptions& replay = options.replay;
    // Each flag counts as 0 or 1 and the sum is compared with 1: --host with --replay gives 1 + 0
    // + 1 = 2 and is refused, while none of them gives 0, a plain run of a script.
    if (options.hosting + options.joining + !replay.replay.empty() > 1) {
        return fail("one of --host, --join, --watch and --replay");
    }
    if (options.hostgiven && !options.hosting) {
        return fail("--bind, --code and --watchers go with --host");
    }
    // Joining has rules of its own and returns from inside this block. The demand for a script
    // further down therefore does not reach a guest or a watcher, who may go without one.
    if (options.joining) {
        if (options.timegiven) {
            return fail("--time does not go with --join or --watch: the host's stream brings the time");
        }
        // A watcher may give neither --cpu nor --skill, as both set `computergiven`. A guest may,
        // as long as player 1 is not among the computer's players, so --cpu 2 passes and --cpu 1,2
        // does not.
        if (options.computergiven &&
            (options.peer.join.role == net::Role::watcher || options.computer.plays[0])) {
            return fail("the computer plays only the guest's own well, player 2: --cpu 2 with --join");
        }
        if (!replay.keep.empty() || !replay.gif.empty() || options.framinggiven) {
            return fail("--keep, --gif, --from, --to and --scale go with --replay");
        }
        // peerrun is handed only the peer options, so the recording's name and the computer's
        // settings, parsed into the common fields, are copied over.
        options.peer.record = options.record;
        options.peer.computer = options.computer;
        return std::nullopt;
    }
    if (replay.replay.empty()) {
        if (!replay.keep.empty() || !replay.gif.empty()) {
            return fail(std::string(replay.keep.empty() ? "--gif" : "--keep") + " goes with --replay");
        }
        // Reached by a hosted game as well as a plain run: both are driven by a script and need
        // one.
        if (options.script.empty()) {
            return fail("a script to run is needed, or --replay FILE");
        }
    } else if (!options.record.empty() || options.timegiven || options.computergiven) {
        // When several of these are given, only the first in the order time, computer, recording
        // is named.
        return fail(std::string(options.timegiven       ? "--time"
                                : options.computergiven ? "--cpu"
                                                        : "--record") +
                    " does not go with --replay: a replay brings its own time and inputs");
    } else if (!options.folder.empty()) {
        return fail("--folder does not go with --replay: a replay brings its own files (--keep FOLDER keeps them)");
    }
    // By now this concerns a replay without --gif, and also a plain or hosted run, where --gif has
    // been refused already.
    if (replay.gif.empty() && options.framinggiven) {
        return fail("--from, --to and --scale go with --gif");
    }
    // Equal times are refused too: --from 1.5 --to 1.5 compares 1500 with 1500 and leaves no
    // stretch of the run to show.
    if (replay.to <= replay.from) {
        return fail("--to must come after --from");
    }
    return std::nullopt;
}

} // namespace

// Parses the options, reads the script, and then takes one of four ways: a replay and a networked
// peer leave early for their own runners, while a plain run and a hosted one share the setup of
// folder and recorder and both end in runscript. The order matters: the script is read while the
// working directory is still the shell's, and a bad script is reported before any folder or
// recording is made.
int main(int argc, char** argv)
{
    Options options;
    // Tests whether there is a status, not whether it is zero: --help brings 0 and must still end
    // the program here.
    if (const std::optional<int> status = parseoptions(argc, argv, options)) {
        return *status;
    }
    const std::string& scriptname = options.script;
    const bool replaying = !options.replay.replay.empty();

    // Read once, so that every mistake is reported before the game starts.
    headless::Program script;
    const bool watching = options.joining && options.peer.join.role == net::Role::watcher;
    // The name can be empty only for a replay or a peer, as parseoptions insists on a script
    // otherwise. Their runners get a null pointer in place of the program then.
    if (!scriptname.empty() &&
        !readscript(scriptname,
                    replaying  ? "a replay brings its own keys; its script takes wait, shot, dump and state"
                    : watching ? "a watcher sends no keys; its script takes wait, shot, dump and state"
                               : "",
                    script)) {
        return 2;
    }
    if (replaying) {
        return headless::replayrun(scriptname.empty() ? nullptr : &script, scriptname, options.replay);
    }
    if (options.joining) {
        return headless::peerrun(scriptname.empty() ? nullptr : &script, scriptname, options.peer);
    }

    // Declared in main's own scope because `run` keeps a pointer to it, which has to stay valid
    // until runscript returns.
    replay::Recorder recorder("tumblix-headless");
    headless::RunOptions run;
    run.calendar = options.calendar;
    run.computer = options.computer;
    if (!options.folder.empty()) {
        // What the command line names is where the shell that started the run is.
        std::error_code ignored;
        // Must come before home::enter, which changes the working directory; afterwards the
        // starting folder could no longer be asked for.
        run.outputs = std::filesystem::current_path(ignored);
        if (!options.record.empty()) {
            // Tied to the starting folder, since the file is created only after the change of
            // directory. Started in /tmp/a, "run.rec" becomes /tmp/a/run.rec; an absolute name is
            // left as it is, because joining paths lets an absolute right side replace the left.
            options.record = (run.outputs / options.record).string();
        }
        if (std::string error; !home::enter({home::Folder::Kind::given, options.folder}, "tumblix-headless", error)) {
            std::cerr << "tumblix-headless: " << error << '\n';
            return 1;
        }
    }
    if (!options.record.empty()) {
        // Created before the game starts, so that a recording that cannot be made stops the run
        // with status 1 and not halfway through it.
        if (std::string error; !recorder.create(options.record, error)) {
            std::cerr << "tumblix-headless: " << error << '\n';
            return 1;
        }
        run.recorder = &recorder;
    }
    if (!options.hosting) {
        return headless::runscript(script, scriptname, run);
    }
    net::Hosting hosting(options.host);
    // The invitation is printed only after this succeeds, so no join code is handed out for a game
    // that could not be opened.
    if (std::string error; !hosting.start(error)) {
        std::cerr << "tumblix-headless: " << error << '\n';
        return 1;
    }
    // endl flushes the line at once: a program reading this output through a pipe needs the code
    // while the game is running, not when it ends.
    std::cout << "tumblix-headless: " << hosting.invitation() << std::endl;
    run.hosting = &hosting;
    // The status is held back so that the hosting can be finished first, whatever the outcome of
    // the script.
    const int status = headless::runscript(script, scriptname, run);
    hosting.finish();
    return status;
}
