// tumblix-headless: the game on a virtual clock, driven by a script of keys, waits and pictures.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "hosts/cpu/computer.h"
#include "hosts/headless/replayrun.h"
#include "hosts/headless/runner.h"
#include "hosts/headless/script.h"
#include "hosts/replay.h"

namespace {

const char usage[] =
    "usage: tumblix-headless [--time SECONDS] [--cpu 1|2|1,2] [--skill 1-5[,1-5]] [--record FILE] SCRIPT\n"
    "       tumblix-headless --replay FILE [--keep FOLDER]\n"
    "                        [--gif OUT.gif [--from SECONDS] [--to SECONDS] [--scale 1|2|3]] [SCRIPT]\n";

// Printed straight after the usage, from which its leading line break sets it apart. The options
// and exit statuses told here have to be kept in step with parseoptions() and main().
const char help[] = R"(
TUMBLIX on a virtual clock, far faster than real time and without a window: a script types the
keys, lets game time pass and saves pictures and states; or a recorded run, replayed and checked.

Options:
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
  --help             show this and leave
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
recorded ones.

FILES: a run keeps TUMBLIX.SET, TUMBLIX.HI and ALPHA.SET in the working directory, as the window
program does, and writes the script's files there. A replay runs in a temporary folder (or in
--keep's) seeded with the recorded files, so the working directory's own are neither read nor
written; the script's files and the GIF still go to the working directory.

Exit status: 0 when the script ends, or a replay's every checkpoint matched; the game's own status
when it ends by itself; 1 when a file cannot be written, or a replay differs from its recording or
cannot be read; 2 for bad options or a malformed script, before anything runs.
)";

// A directory opens as a file here and then reads as nothing; a pipe could not be read twice.
bool openscript(const std::string& path, std::ifstream& file)
{
    // With an error code given, a path that is missing or cannot be examined makes the test false
    // instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    file.open(path, std::ios::binary);
    return file.is_open();
}

// Reports every malformed line; true when there is none and the whole script could be read. A
// replay's script only looks: its keys are the recorded ones.
bool checkscript(const std::string& path, bool replaying)
{
    std::ifstream file;
    if (!openscript(path, file)) {
        std::cerr << "tumblix-headless: cannot read " << path << '\n';
        return false;
    }
    headless::ScriptReader reader(file);
    headless::Command command;
    headless::ScriptError error;
    // A mistake only clears this and the loop goes on, so one run reports them all.
    bool good = true;
    for (;;) {
        const auto read = reader.next(command, error);
        if (read == headless::ScriptReader::Read::end) {
            break;
        }
        if (read == headless::ScriptReader::Read::error) {
            std::cerr << path << ':' << error.line << ": " << error.message << '\n';
            good = false;
        } else if (replaying && command.kind == headless::Command::Kind::keys) {
            std::cerr << path << ':' << command.line
                      << ": a replay brings its own keys; its script takes wait, shot, dump and state\n";
            good = false;
        }
    }
    // bad() is set by a failed read and not by the ordinary end of the file, so a script cut off
    // by a read error is not taken for a shorter, good one.
    if (file.bad()) {
        std::cerr << "tumblix-headless: cannot read " << path << '\n';
        return false;
    }
    return good;
}

// The number has to take up the whole text: "12x", " 12" and "+12" are refused, as is a value too
// large for 64 bits. A minus sign is accepted.
bool parsetime(const std::string& text, std::int64_t& seconds)
{
    // On text such as "12x" this has already stored 12 when the function returns false, so
    // `seconds` is to be used only after true.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Seconds with up to three decimals ("12", "1.5"), as milliseconds.
bool parseseconds(const std::string& text, std::uint64_t& milliseconds)
{
    const std::size_t point = text.find('.');
    // Without a point `point` is npos, and substr() then gives the whole text.
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Refuses ".5", "1." and "1.2345": both sides of a point need digits, and a fourth decimal
    // would be finer than a millisecond.
    if (whole.empty() || fraction.size() > 3 || (point != std::string::npos && fraction.empty())) {
        return false;
    }
    // Padding on the right turns the decimals into thousandths: "1.5" gives "500" and so 1500 ms,
    // "1.05" gives "050" and so 1050 ms, and "12" gives "000".
    fraction.resize(3, '0');
    std::uint64_t seconds = 0;
    std::uint64_t thousandths = 0;
    const auto [wholeend, wholeerror] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    const auto [fractionend, fractionerror] = std::from_chars(fraction.data(), fraction.data() + 3, thousandths);
    // Both parts have to be digits to their end; being unsigned, they admit no minus sign. The
    // limit on seconds keeps the result near 10^11 ms, so that replayrun() can multiply it by
    // another million and stay well within 64 bits.
    if (wholeerror != std::errc{} || wholeend != whole.data() + whole.size() || fractionerror != std::errc{} ||
        fractionend != fraction.data() + 3 || seconds > 100'000'000) {
        return false;
    }
    milliseconds = seconds * 1000 + thousandths;
    return true;
}

// What the command line asked for. An empty name means that the option was not given, so
// parseoptions() refuses empty file names.
struct Options {
    std::int64_t calendar = 0;
    // Kept apart from the value because --time 0 equals the default and still has to be refused
    // beside --replay.
    bool timegiven = false;
    cpu::Options computer;
    bool computergiven = false;
    std::string script;
    std::string record;
    headless::ReplayOptions replay;
    bool framinggiven = false; // --from, --to or --scale
};

// When the program is to end at once (after --help or --version, status 0, or a mistake, said on
// stderr with the usage, status 2) returns its status.
std::optional<int> parseoptions(int argc, char** argv, Options& options)
{
    // An empty message prints the usage alone, for a command line that names neither a script nor
    // a replay.
    const auto fail = [](const std::string& message) {
        if (!message.empty()) {
            std::cerr << "tumblix-headless: " << message << '\n';
        }
        std::cerr << usage << "tumblix-headless --help says more\n";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasvalue = i + 1 < argc;
        // Stays empty when the option is the last argument; `hasvalue` tells that from an empty
        // value given on purpose.
        const std::string value = hasvalue ? argv[i + 1] : "";
        // Arguments are taken in order, so --help and --version answer at once where they stand,
        // unless a mistake before them has already ended the program. Help goes to stdout, the
        // usage after a mistake to stderr.
        if (argument == "--help") {
            std::cout << usage << help;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "tumblix-headless " TUMBLIX_VERSION "\n";
            return 0;
        }
        if (argument == "--time") {
            if (!hasvalue || !parsetime(value, options.calendar)) {
                return fail("--time needs a whole number of seconds since 1970");
            }
            options.timegiven = true;
        } else if (argument == "--cpu" || argument == "--skill") {
            // This message stands when no value follows, as neither parser is called then;
            // otherwise the parser is handed it to fill in.
            std::string error = argument + " needs a value";
            const bool parsed = hasvalue && (argument == "--cpu" ? cpu::parseplayers(value, options.computer, error)
                                                                 : cpu::parseskill(value, options.computer, error));
            if (!parsed) {
                return fail(error);
            }
            options.computergiven = true;
        } else if (argument == "--record" || argument == "--replay" || argument == "--keep" || argument == "--gif") {
            if (!hasvalue || value.empty()) {
                return fail(argument + " needs a file name");
            }
            (argument == "--record"   ? options.record
             : argument == "--replay" ? options.replay.replay
             : argument == "--keep"   ? options.replay.keep
                                      : options.replay.gif) = value;
        } else if (argument == "--from" || argument == "--to") {
            if (!hasvalue || !parseseconds(value, argument == "--from" ? options.replay.from : options.replay.to)) {
                return fail(argument + " needs a number of seconds into the run, such as 12 or 1.5");
            }
            options.framinggiven = true;
        } else if (argument == "--scale") {
            // A missing value is an empty string here and fails too. What passes is a single
            // digit, so subtracting '0' below gives 1, 2 or 3.
            if (value != "1" && value != "2" && value != "3") {
                return fail("--scale takes 1, 2 or 3");
            }
            options.replay.scale = value[0] - '0';
            options.framinggiven = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail("unknown option " + argument);
        } else if (!options.script.empty()) {
            return fail("one script only");
        } else {
            options.script = argument;
            // A script's name is one argument, so it skips the extra step at the end of the loop.
            continue;
        }
        // Steps over the value of the option just handled. An option without a value would have to
        // continue or return before this, or it would swallow the next argument.
        ++i;
    }
    // Rules between options are checked after the loop, so the order they are given in does not
    // matter.
    const headless::ReplayOptions& replay = options.replay;
    if (replay.replay.empty()) {
        if (!replay.keep.empty() || !replay.gif.empty()) {
            return fail(std::string(replay.keep.empty() ? "--gif" : "--keep") + " goes with --replay");
        }
        if (options.script.empty()) {
            // A live run needs a script; a replay can do without one.
            return fail("");
        }
    } else if (!options.record.empty() || options.timegiven || options.computergiven) {
        return fail(std::string(options.timegiven       ? "--time"
                                : options.computergiven ? "--cpu"
                                                        : "--record") +
                    " does not go with --replay: a replay brings its own time and inputs");
    }
    if (replay.gif.empty() && options.framinggiven) {
        return fail("--from, --to and --scale go with --gif");
    }
    // An equal start and end is refused as well, since the GIF would have nothing to show.
    if (replay.to <= replay.from) {
        return fail("--to must come after --from");
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // An empty result means go on; a status of 0 is still a result, and ends the program.
    if (const std::optional<int> status = parseoptions(argc, argv, options)) {
        return *status;
    }
    const std::string& scriptname = options.script;
    const bool replaying = !options.replay.replay.empty();

    // Read through once to report every mistake before the game starts; then again as the run goes.
    std::ifstream script;
    // Only a replay gets past parseoptions() without a script, and `script` then stays closed.
    if (!scriptname.empty()) {
        if (!checkscript(scriptname, replaying)) {
            return 2;
        }
        // checkscript() read through a stream of its own, so this one starts at the first line.
        // The file may have gone in between, hence the second test.
        if (!openscript(scriptname, script)) {
            std::cerr << "tumblix-headless: cannot read " << scriptname << '\n';
            return 2;
        }
    }
    if (replaying) {
        // A null stream tells replayrun() that there is no script.
        return headless::replayrun(scriptname.empty() ? nullptr : &script, scriptname, options.replay);
    }

    // Declared before the run and in the same scope, because `run` holds only a pointer to it and
    // runscript() uses that until it returns.
    replay::Recorder recorder("tumblix-headless");
    headless::RunOptions run;
    run.calendar = options.calendar;
    run.computer = options.computer;
    if (!options.record.empty()) {
        // A recording that cannot be created ends the program before the game starts, with status
        // 1 as for other files that cannot be written.
        if (std::string error; !recorder.create(options.record, error)) {
            std::cerr << "tumblix-headless: " << error << '\n';
            return 1;
        }
        run.recorder = &recorder;
    }
    return headless::runscript(script, scriptname, run);
}
