/*
 * Runs the headless program as separate processes in the parts of host, guest and watcher, and
 * judges them by what they print, how they exit and what they record. A scenario makes a folder
 * for each peer, starts the host first, reads the port from its output and only then starts the
 * others with it. Waiting is by polling: the output files for a text, the process for its end.
 * Afterwards the recordings are decoded and their ends compared, or replayed, or both. The folders
 * are removed only after a run without failures, so those of a failed one can be looked into.
 */
#include "tests/netpeers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/json.h"
#include "tests/replayrecords.h"
#include "tests/spawn.h"

namespace fs = std::filesystem;

namespace {

// Handed to the host and to each peer that joins or watches it, so the command lines of a scenario
// agree.
const char code[] = "kabo-migo-tesa-dovi";

using Seconds = std::chrono::duration<double>;

void sleepfor(double seconds)
{
    std::this_thread::sleep_for(Seconds(seconds));
}

// Nothing is quoted, so a word with a blank in it looks like two; the line is for reading, not for
// running again.
std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

// A host's script: the Kill game from the main menu, the state every second for `seconds`.
std::string killscript(int seconds)
{
    // The waits alone add up to 1.5 seconds and `seconds` more: 25.5 seconds for 24. The states
    // are named s1.json to s24.json, and a scenario that reads them must count to the same number.
    std::string script = "wait 1500\nkey Down Down Enter\n";
    for (int second = 1; second <= seconds; ++second) {
        script += "wait 1000\nstate s" + std::to_string(second) + ".json\n";
    }
    return script;
}

void putfile(const fs::path& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function: the caller goes on, with the failure noted
    // against the test.
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// Each recording ends where the host's does, with the same picture, state and files.
void sameend(const replay::End& host, const fs::path& path)
{
    const std::optional<Recorded> recording = readrecording(path);
    ASSERT_TRUE(recording);
    // Without an end there is nothing to compare, and reading it would be undefined, so both the
    // recording and its end are checked first.
    ASSERT_TRUE(recording->end) << path << " has no end";
    const replay::End& end = *recording->end;
    EXPECT_EQ(end.samples, host.samples) << path;
    EXPECT_EQ(end.observations, host.observations) << path;
    EXPECT_EQ(end.changes, host.changes) << path;
    EXPECT_EQ(end.picture, host.picture) << path;
    EXPECT_EQ(end.state, host.state) << path;
    EXPECT_EQ(end.files, host.files) << path;
}

// A recording replays by itself to its end, every checkpoint matched.
void replays(const fs::path& path)
{
    // Run directly, not through a Where: a replay needs no other peer.
    const Finished replay = runprogram({TUMBLIX_HEADLESS, "--replay", path.string()}, path.parent_path());
    EXPECT_EQ(replay.status, 0) << path << ": " << replay.errors;
    // The exit status alone would not show that the replay got as far as the recorded end; this
    // text does.
    EXPECT_NE(replay.output.find("the end included"), std::string::npos) << replay.output;
}

} // namespace

// --- Lab

Lab::Lab(const std::string& name, int hosts, int delay, int jitter, int loss) : name(name)
{
    // A reason in `why` makes the LAB macro skip the test. When `netlab up` fails further down,
    // `why` stays empty and a failure is added instead, so the test ends as failed, not as
    // skipped.
    if (geteuid() != 0) {
        why = "a lab of network namespaces needs root";
        return;
    }
    if (std::string(TUMBLIX_NETLAB).empty() || !fs::exists(TUMBLIX_NETLAB)) {
        why = "no netlab.sh beside the repository (../shared/netlab)";
        return;
    }
    std::string errors;
    // A lab of the same name may be left from an earlier run, as process numbers come round again.
    // Usually there is none, so the result is ignored.
    netlab({"down", name}, errors);
    if (!netlab({"up", name, "--hosts", std::to_string(hosts), "--delay", std::to_string(delay), "--jitter",
                 std::to_string(jitter), "--loss", std::to_string(loss)},
                errors)) {
        // Reported before the lab is taken down, since that call overwrites `errors`.
        ADD_FAILURE() << "netlab up " << name << " failed: " << errors;
        netlab({"down", name}, errors);
        return;
    }
    up = true;
}

Lab::~Lab()
{
    std::string errors;
    if (up || !why.empty()) {
        netlab({"down", name}, errors);
    }
}

bool Lab::netlab(const std::vector<std::string>& words, std::string& errors) const
{
    std::vector<std::string> all = {"/bin/bash", TUMBLIX_NETLAB};
    all.insert(all.end(), words.begin(), words.end());
    const Finished finished = runprogram(all, fs::temp_directory_path(), {}, 60);
    // Replaced on success too, so one string can serve several calls in a row.
    errors = finished.errors;
    return finished.status == 0;
}

std::vector<std::string> Lab::prefix(int host) const
{
    // The words that go in front of a command to run it on that host; Program appends the
    // command's own words to them.
    return {"/bin/bash", TUMBLIX_NETLAB, "exec", name, std::to_string(host)};
}

std::string Lab::address(int host) const
{
    return "10.77.0." + std::to_string(host);
}

void Lab::partition(int host)
{
    std::string errors;
    EXPECT_TRUE(netlab({"partition", name, std::to_string(host)}, errors)) << errors;
}

void Lab::heal()
{
    std::string errors;
    EXPECT_TRUE(netlab({"heal", name}, errors)) << errors;
}

// --- Program

Program::Program(const Where& where, int host, const fs::path& folder, std::vector<std::string> words,
                 unsigned seconds)
    : folder(folder)
{
    std::vector<std::string> all = where.prefix(host);
    all.insert(all.end(), words.begin(), words.end());
    // Written before the start, so the folder tells what was run even when the program fails at
    // once. The folder has to exist by now.
    putfile(folder / "command.txt", joined(all) + "\n");
    pid = spawn(all, {}, folder, folder / "errors.txt", seconds, folder / "output.txt");
}

Program::~Program()
{
    // Once `status` is set the process has been reaped and its number may belong to another one,
    // so it must not be signalled. Otherwise it is killed and waited for, so that a scenario left
    // early by an ASSERT leaves neither a running peer nor a zombie.
    if (!status) {
        kill(pid, SIGKILL);
        int raw = 0;
        waitpid(pid, &raw, 0);
    }
}

// Empty when the time runs out with the process still running, which also fails a comparison with
// 0. A status once found is kept, and later calls return it at once.
std::optional<int> Program::wait(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + Seconds(seconds);
    while (!status) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            // A signal is told as shells tell it: an exit with 2 gives 2, death by SIGKILL (9)
            // gives 137.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        // Checked after looking at the process, so even a wait of 0 seconds looks once.
        if (std::chrono::steady_clock::now() >= until) {
            break;
        }
        sleepfor(0.05);
    }
    return status;
}

// Only for a process that wait() has not yet seen end: after that the number is no longer its own.
void Program::signal(int number) const
{
    kill(pid, number);
}

bool Program::says(const std::string& text, double seconds, bool output) const
{
    const auto until = std::chrono::steady_clock::now() + Seconds(seconds);
    for (;;) {
        // The whole file is read each time, so a text written before the call counts as well.
        // `this->` is needed because the parameter hides the method of the same name. A program
        // that has ended is not noticed here: the full time passes before the answer is false.
        if ((output ? this->output() : errors()).find(text) != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        sleepfor(0.05);
    }
}

std::string Program::errors() const
{
    return readall(folder / "errors.txt");
}

std::string Program::output() const
{
    return readall(folder / "output.txt");
}

int hostport(const Program& host, double seconds)
{
    // 0 stands for a host that did not say its port in time; the scenarios stop there.
    const std::string said = "hosting on port ";
    if (!host.says(said, seconds, true)) {
        return 0;
    }
    const std::string output = host.output();
    // The number starts right behind the text, and atoi stops at the first character that is no
    // digit: "hosting on port 4711" gives 4711.
    return std::atoi(output.c_str() + output.find(said) + said.size());
}

std::optional<Recorded> readrecording(const fs::path& path)
{
    const Decoded decoded = decodeall(readall(path));
    // Text that cannot be decoded is a failure and gives nothing. A recording that merely lacks
    // its end is returned with `end` empty, and it is for the caller to check that.
    if (decoded.failed) {
        ADD_FAILURE() << path << ": " << decoded.error;
        return std::nullopt;
    }
    Recorded recorded;
    for (const replay::Record& record : decoded.records) {
        if (record.kind == replay::Record::Kind::key) {
            recorded.keys.push_back(record.key);
        } else if (record.kind == replay::Record::Kind::end) {
            recorded.end = record.end;
        }
    }
    return recorded;
}

// --- The scenarios

void killgame(const Where& where)
{
    const fs::path base = makefolder("tumblix-net");
    for (const char* folder : {"host", "guest", "watcher"}) {
        fs::create_directory(base / folder);
    }
    putfile(base / "host" / "script.txt", killscript(24));
    Program host(where, 1, base / "host",
                 {TUMBLIX_HEADLESS, "--host", "0", "--code", code, "--cpu", "1", "--skill", "5", "--record",
                  "host.replay", "script.txt"});
    const int port = hostport(host);
    ASSERT_NE(port, 0) << host.errors();
    const std::string at = where.address(1) + ":" + std::to_string(port);
    Program guest(where, 2, base / "guest",
                  {TUMBLIX_HEADLESS, "--join", at, code, "--cpu", "2", "--skill", "5", "--record", "guest.replay"});
    // The watcher comes in the middle of the game.
    ASSERT_TRUE(host.says("the guest has joined", 20)) << host.errors();
    // Counted from the guest's joining; the host's script waits 25.5 seconds in all, so the game
    // is well under way and far from over.
    sleepfor(8);
    Program watcher(where, 3, base / "watcher", {TUMBLIX_HEADLESS, "--watch", at, code, "--record", "watch.replay"});

    // The host goes first, as its script decides when the game ends; the peers finish after it has
    // left and need less time.
    EXPECT_EQ(host.wait(90), 0) << host.errors();
    EXPECT_EQ(guest.wait(30), 0) << guest.errors();
    EXPECT_EQ(watcher.wait(30), 0) << watcher.errors();
    EXPECT_NE(host.errors().find("a watcher has joined"), std::string::npos) << host.errors();
    for (const Program* peer : {&guest, &watcher}) {
        EXPECT_NE(peer->errors().find("the host has left"), std::string::npos) << peer->errors();
    }

    // The shop opened, and player 2's pieces went elsewhere than where they come in.
    bool shop = false;
    bool moved = false;
    for (int second = 1; second <= 24; ++second) {
        const std::string text = readall(base / "host" / ("s" + std::to_string(second) + ".json"));
        if (text.empty()) {
            continue;
        }
        const Json state = parsejson(text);
        // `null` is asked first because looking up a member that is not there throws.
        shop = shop || (!state["play"].null && !state["play"]["shop"].null);
        moved = moved || (!state["play"].null && state["play"]["px"][1].number != 4);
    }
    EXPECT_TRUE(shop) << "no shop in " << base;
    EXPECT_TRUE(moved);

    // The guest's commands came into the host's key buffer as player 2's keys.
    const std::optional<Recorded> recorded = readrecording(base / "host" / "host.replay");
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(recorded->end);
    std::size_t guestkeys = 0;
    for (const replay::Key& key : recorded->keys) {
        // The search covers the five characters only, not the string's closing zero, so a key
        // whose character is 0 is not counted.
        guestkeys += std::string("ADSX\t").find(static_cast<char>(key.character)) != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(guestkeys, 10u);
    sameend(*recorded->end, base / "guest" / "guest.replay");
    sameend(*recorded->end, base / "watcher" / "watch.replay");
    for (const fs::path& path : {base / "host" / "host.replay", base / "guest" / "guest.replay",
                                base / "watcher" / "watch.replay"}) {
        // Equal ends show that the peers agree; the replay shows that each recording leads to its
        // end by itself.
        replays(path);
    }
    if (!::testing::Test::HasFailure()) {
        fs::remove_all(base);
    }
}

void guestcutoff(Where& where)
{
    const fs::path base = makefolder("tumblix-net");
    fs::create_directory(base / "host");
    fs::create_directory(base / "guest");
    // The waits come to 23.5 seconds. Six seconds of play and five of partition leave the guest
    // about twelve to come back in before the host's script is over.
    putfile(base / "host" / "script.txt", killscript(22));
    Program host(where, 1, base / "host",
                 {TUMBLIX_HEADLESS, "--host", "0", "--code", code, "--cpu", "1", "--skill", "2", "--record",
                  "host.replay", "script.txt"});
    const int port = hostport(host);
    ASSERT_NE(port, 0) << host.errors();
    const std::string at = where.address(1) + ":" + std::to_string(port);
    Program guest(where, 2, base / "guest",
                  {TUMBLIX_HEADLESS, "--join", at, code, "--cpu", "2", "--skill", "5", "--record", "guest.replay"});
    ASSERT_TRUE(host.says("the guest has joined", 20)) << host.errors();
    sleepfor(6);
    where.partition(2);
    sleepfor(5);
    where.heal();

    EXPECT_TRUE(host.says("the guest is back", 20)) << host.errors();
    EXPECT_EQ(host.wait(60), 0) << host.errors();
    EXPECT_EQ(guest.wait(30), 0) << guest.errors();
    EXPECT_NE(host.errors().find("lost the guest"), std::string::npos) << host.errors();
    EXPECT_NE(guest.errors().find("joining again"), std::string::npos) << guest.errors();
    EXPECT_NE(guest.errors().find("joined the host again"), std::string::npos) << guest.errors();
    const std::optional<Recorded> recorded = readrecording(base / "host" / "host.replay");
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(recorded->end);
    // The guest's recording must reach the same end as the host's although the connection broke in
    // the middle.
    sameend(*recorded->end, base / "guest" / "guest.replay");
    if (!::testing::Test::HasFailure()) {
        fs::remove_all(base);
    }
}

void hostkilled(const Where& where)
{
    const fs::path base = makefolder("tumblix-net");
    for (const char* folder : {"host", "guest", "watcher"}) {
        fs::create_directory(base / folder);
    }
    // 61.5 seconds of waits, so that the host is still playing when it is killed and does not end
    // by its script.
    putfile(base / "host" / "script.txt", killscript(60));
    Program host(where, 1, base / "host",
                 {TUMBLIX_HEADLESS, "--host", "0", "--code", code, "--cpu", "1", "script.txt"});
    const int port = hostport(host);
    ASSERT_NE(port, 0) << host.errors();
    const std::string at = where.address(1) + ":" + std::to_string(port);
    Program guest(where, 2, base / "guest",
                  {TUMBLIX_HEADLESS, "--join", at, code, "--cpu", "2", "--record", "guest.replay"});
    Program watcher(where, 3, base / "watcher", {TUMBLIX_HEADLESS, "--watch", at, code, "--record", "watch.replay"});
    // The two may join in either order: says() searches all the errors written so far, so the
    // second call also finds a text older than the first one's.
    ASSERT_TRUE(host.says("a watcher has joined", 20)) << host.errors();
    ASSERT_TRUE(host.says("the guest has joined", 20)) << host.errors();
    sleepfor(5);
    host.signal(SIGKILL);
    EXPECT_EQ(host.wait(10), 128 + SIGKILL);

    for (Program* peer : {&guest, &watcher}) {
        // Losing the host is an ordinary end for a peer, so its status is 0.
        EXPECT_EQ(peer->wait(15), 0) << peer->errors();
        EXPECT_NE(peer->errors().find("the host has left"), std::string::npos) << peer->errors();
    }
    for (const fs::path& path : {base / "guest" / "guest.replay", base / "watcher" / "watch.replay"}) {
        const std::optional<Recorded> recording = readrecording(path);
        ASSERT_TRUE(recording);
        // The killed host leaves no end to compare with, so each peer's recording is held against
        // itself: it must have an end and replay to it.
        EXPECT_TRUE(recording->end) << path << " is not whole";
        replays(path);
    }
    if (!::testing::Test::HasFailure()) {
        fs::remove_all(base);
    }
}
