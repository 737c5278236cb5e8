/*
 * Records what the game takes from its host and plays the game again from that. Recorder notes
 * clock readings, calendar readings and keys as they come, with hashes of picture and state now
 * and then and a closing End. Replayer is itself the host: it answers from the recording, gives
 * each key at the observation that first saw it, compares the hashes, and throws HostStop when the
 * recording's end is reached, the run differs or the recording runs out. ReplayFolder lays out the
 * recorded game files in a new folder and makes it the current one while it lives.
 */
#include "hosts/replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#include "13h/13h.h"
#include "game/files.h"
#include "game/main.h"
#include "game/play.h"
#include "game/tumblix.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace replay {

namespace {

// Checkpoints every this many input-clock counts of the run: two seconds.
constexpr std::uint64_t checkpointevery = 2 * pc::pitclock;
// A chunk is written at least this often, and when its records reach chunkrecords.
constexpr auto flushevery = std::chrono::seconds(1);

// Gathers numbers as bytes, lowest byte first, whatever the order of the machine.
class Bytes {
public:
    template <typename Number> void add(Number value)
    {
        const auto bits = static_cast<std::uint64_t>(value);
        // Takes as many bytes as the type of the value has, so a field's type is part of the hash:
        // a 16-bit -2 adds FE FF, a 32-bit one FE FF FF FF.
        for (std::size_t i = 0; i < sizeof value; ++i) {
            out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        }
    }
    const std::vector<unsigned char>& bytes() const { return out; }

private:
    std::vector<unsigned char> out;
};

} // namespace

std::uint64_t picturehash()
{
    unsigned char picture[pc::picturesize];
    pc::shown(picture);
    return hash(picture, sizeof picture);
}

// Every field that the game keeps between passes and that the picture may not show, in a fixed
// order and byte order, so that the hash is the same on every machine.
std::uint64_t statehash()
{
    // Adding, dropping or reordering a field changes every hash, and recordings made before then
    // no longer match.
    Bytes state;
    for (const playertype& p : player) {
        state.add(p.score);
        state.add(p.level);
        state.add(p.rows);
        state.add(p.bucks);
        state.add(p.max);
        state.add(p.lower);
        state.add(p.next);
        state.add(p.set);
        state.add(p.speed);
    }
    for (const auto& well : ::map) {
        for (const auto& column : well) {
            for (const unsigned char cell : column) {
                state.add(cell);
            }
        }
    }
    for (int p = 0; p < 2; ++p) {
        state.add(bgscore[p]);
        state.add(bgover[p]);
        for (const char c : bgname[p]) {
            state.add(c);
        }
        state.add(bgalpha[p]);
        state.add(bgpos[p]);
    }
    // Cast to a fixed four bytes, so that the size of the variable's own type cannot alter the
    // hash.
    state.add(static_cast<std::int32_t>(bgshakex));
    state.add(static_cast<std::int32_t>(bgshakey));
    state.add(static_cast<std::int32_t>(bgshakeamp));
    state.add(slide);
    state.add(play.mode);
    for (int p = 0; p < 2; ++p) {
        state.add(play.pc[p]);
        state.add(play.nextpc[p]);
        state.add(static_cast<std::int32_t>(play.px[p]));
        state.add(static_cast<std::int32_t>(play.py[p]));
        state.add(play.dir[p]);
        state.add(static_cast<std::int32_t>(play.opx[p]));
        state.add(static_cast<std::int32_t>(play.opy[p]));
        state.add(play.odir[p]);
        for (const auto& row : play.cpiece[p]) {
            for (const unsigned char cell : row) {
                state.add(cell);
            }
        }
        state.add(play.lw[p]);
        state.add(play.dp[p]);
        state.add(play.start[p]);
        state.add(play.dead[p]);
        state.add(play.tshape[p]);
        state.add(play.chigh[p]);
    }
    state.add(play.olevel);
    for (const std::int8_t shape : play.shapehis) {
        state.add(shape);
    }
    return hash(state.bytes().data(), state.bytes().size());
}

GameFile readgamefile(const char* name)
{
    GameFile file;
    std::FILE* in = opengamefile(name, "rb");
    if (in == nullptr) {
        // A file that is not there is told apart from one that cannot be opened, because
        // ReplayFolder sets up the two differently.
        file.state = errno == ENOENT ? GameFile::State::missing : GameFile::State::unreadable;
        return file;
    }
    // Room for the largest file is made first and cut down to what was read; no more than
    // largestgamefile bytes are taken.
    std::string bytes(largestgamefile, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    // Has to be asked before the file is closed.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    file.state = failed ? GameFile::State::unreadable : GameFile::State::present;
    if (!failed) {
        file.bytes = std::move(bytes);
    }
    return file;
}

std::string secondsinto(const Recording& recording, std::uint64_t counts)
{
    // A time before the run's beginning counts as zero, where the unsigned difference would wrap
    // round.
    const std::uint64_t since = counts > recording.begin ? counts - recording.begin : 0;
    // Rounds down to hundredths. 305 of them print as 3.05, the two-digit format keeping the zero.
    const std::uint64_t hundredths = since * 100 / pc::pitclock;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

bool readfile(const std::string& path, Recording& recording, std::string& note, std::string& error)
{
    std::error_code ignored;
    std::ifstream file;
    // Anything but a regular file stays unopened, and the test of is_open below then reports it as
    // unreadable.
    if (std::filesystem::is_regular_file(path, ignored)) {
        file.open(path, std::ios::binary);
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.is_open() || file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    std::string problem;
    if (!read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), recording, problem, note)) {
        error = path + ": " + problem;
        return false;
    }
    return true;
}

// --- Recording

Recorder::~Recorder()
{
    // Reached with an open file only if finish() did not close it. What is pending is still
    // written, but without an End, so the recording reads as one cut short.
    if (file != nullptr) {
        flush();
        // Asked again because flush() closes the file itself when it cannot write.
        if (file != nullptr) {
            std::fclose(file);
        }
    }
}

bool Recorder::create(const std::string& name, std::string& error)
{
    path = name;
    // "x": never an existing file, nor one that a link in its place points to.
    file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        error = errno == EEXIST ? path + " already exists; record into a new file"
                                : "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string header = Writer::header();
    // The flush brings a full disk or the like to light now, before the game starts.
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(file);
        file = nullptr;
        // Removes only what this call has made, as the open above fails for an existing file.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

std::uint64_t Recorder::time() const
{
    return pc::pitcounts(host->now());
}

void Recorder::start(pc::Host& from)
{
    // Only the address is kept, so the host has to live until finish() has read its clock.
    host = &from;
    const std::uint64_t begin = time();
    // The beginning goes in first and then the game's files as they are before the game can change
    // them; start() therefore has to come before gamemain().
    writer.begin(begin);
    for (std::size_t i = 0; i < gamefiles; ++i) {
        writer.file(i, readgamefile(gamefilenames[i]));
    }
    nextcheckpoint = begin + checkpointevery;
    // Puts the beginning and the files on disk at once, so that even a run cut short early has
    // them.
    flush();
}

void Recorder::finish()
{
    // Nothing to close when the recording never started or a failed write has ended it.
    if (file == nullptr || host == nullptr) {
        return;
    }
    End end;
    // The three counts fix the exact point where the run ended; Replayer::atend compares the same
    // three.
    end.samples = samples;
    end.observations = pc::observations();
    end.changes = pc::changes();
    end.time = time();
    end.picture = picturehash();
    end.state = statehash();
    for (std::size_t i = 0; i < gamefiles; ++i) {
        // Read again after the game, to be compared with what the replayed game leaves behind.
        end.files[i] = hash(readgamefile(gamefilenames[i]));
    }
    writer.end(end);
    flush();
    // flush() may have closed the file just now; if not, closing it can still fail to write and is
    // reported too.
    if (file != nullptr && std::fclose(file) != 0) {
        std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", program.c_str(), path.c_str(),
                     std::strerror(errno));
    }
    file = nullptr;
}

void Recorder::calendar(std::int64_t seconds)
{
    if (file != nullptr) {
        writer.calendar(seconds);
        flushifdue();
    }
}

void Recorder::clock(std::uint64_t counts)
{
    if (file == nullptr) {
        return;
    }
    // The reading goes in before its checkpoint, since a replay compares the hashes once it has
    // taken that same reading.
    writer.sample(counts);
    ++samples;
    if (counts >= nextcheckpoint) {
        writer.checkpoint(picturehash(), statehash());
        // Counts from this reading and not from when the checkpoint was due. If one due at 2 s is
        // met by a reading at 7 s, a single checkpoint is written and the next is due at 9 s.
        nextcheckpoint = counts + checkpointevery;
    }
    flushifdue();
}

void Recorder::key(std::uint8_t character, std::uint8_t code, std::uint64_t observation)
{
    if (file != nullptr) {
        // The observation number is what Replayer::feed goes by; the time only moves the run's
        // clock on.
        writer.key({observation, time(), character, code});
        flushifdue();
    }
}

// The game may wait long for a key now, and a recording cut short then should hold what came.
void Recorder::blocking()
{
    if (file != nullptr) {
        flush();
    }
}

void Recorder::flushifdue()
{
    // The second is one of real time, not game time, so it limits what is lost if the process
    // dies.
    if (writer.pending() >= chunkrecords || std::chrono::steady_clock::now() - lastflush >= flushevery) {
        flush();
    }
}

// A recording that cannot be written stops, with a word, and the game plays on.
void Recorder::flush()
{
    // Set even when nothing is pending, so the wait for the next flush starts anew either way.
    lastflush = std::chrono::steady_clock::now();
    const std::string chunk = writer.chunk();
    if (chunk.empty()) {
        return;
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size() || std::fflush(file) != 0) {
        std::fprintf(stderr, "%s: cannot write the recording %s: %s; it stops here\n", program.c_str(), path.c_str(),
                     std::strerror(errno));
        // From here on `file` is null, which is how the other methods know that recording has
        // stopped.
        std::fclose(file);
        file = nullptr;
    }
}

// --- Replaying

Replayer::Replayer(const Recording& recording, Stage& stage, unsigned pacing)
    : recording(recording), stage(stage), pacing(pacing), cursor(recording.samples), current(recording.begin)
{
    // Without any clock reading now() cannot open the end zone, so it is open from the start.
    if (recording.end && recording.end->samples == 0) {
        endzone = true;
        pc::pacedrawing(1);
    }
}

void Replayer::reach(std::uint64_t time)
{
    // Time only moves forward: a key or reading with an earlier or equal time leaves `current`
    // alone, and the stage is not told.
    if (time > current) {
        current = time;
        stage.reach(current);
    }
}

std::uint64_t Replayer::now()
{
    // Comes first in each call from the game, as in the methods below: if the recorded run ended
    // at this point, the replay must stop before giving any more.
    checkend();
    if (!cursor.more()) {
        runout("read the clock");
    }
    const std::uint64_t counts = cursor.next();
    reach(counts);
    // Compared before the game gets the reading, which is also when the recorder took its hashes.
    while (nextcheckpoint < recording.checkpoints.size() &&
           recording.checkpoints[nextcheckpoint].samples <= cursor.taken) {
        const Checkpoint& checkpoint = recording.checkpoints[nextcheckpoint++];
        const bool picture = checkpoint.picture == picturehash();
        const bool state = checkpoint.state == statehash();
        if (!picture || !state) {
            diverge(differences(picture, state));
        }
        ++matched;
    }
    // From the last reading on the run may end inside any drawing, so the host hears of each pixel.
    if (!endzone && recording.end && cursor.taken == recording.end->samples) {
        endzone = true;
        pc::pacedrawing(1);
    }
    return pc::pitnanoseconds(counts);
}

std::int64_t Replayer::calendar()
{
    checkend();
    if (nextcalendar == recording.calendar.size()) {
        runout("read the calendar");
    }
    return recording.calendar[nextcalendar++];
}

void Replayer::poll()
{
    checkend();
    // Keys due by now go into the buffer before the stage has its turn.
    feed();
    stage.poll();
}

// The waits are the recording's: they pass as the clock readings come.
void Replayer::idle(std::uint32_t)
{
    checkend();
    feed();
    stage.poll();
}

void Replayer::waitkey()
{
    checkend();
    feed();
    // A key already waiting, or just fed, is enough for the game to go on.
    if (pc::keypending()) {
        return;
    }
    // Keys are left, but for a later observation, so the replayed game waits where the recorded
    // one did not. With none left, runout() decides whether the recording was cut short.
    if (nextkey < recording.keys.size()) {
        diverge("the game waits for a key where the recorded one had one");
    }
    runout("waited for a key");
}

void Replayer::modeset(int mode)
{
    checkend();
    stage.modeset(mode);
}

void Replayer::drawing()
{
    checkend();
    // Outside the end zone each call goes to the stage. Inside it, where a call comes for each
    // pixel, only every `pacing`-th does: with 100, the 100th, the 200th and so on; with 0, none.
    if (!endzone || (pacing != 0 && ++sincedrawing >= pacing)) {
        sincedrawing = 0;
        stage.drawing();
    }
}

void Replayer::displaymoved()
{
    checkend();
    stage.displaymoved();
}

int Replayer::play()
{
    pc::attach(this);
    int status = 0;
    try {
        status = gamemain();
        // A game that returns by itself has not passed through checkend() at its last point, so
        // the end is judged here.
        returned();
    } catch (const pc::HostStop& stop) {
        // The status does not tell a match from a recording cut short, both being 0; `result`
        // does.
        status = stop.status;
    }
    pc::attach(nullptr);
    // Undoes the pacing of the end zone, which would otherwise stay on after this replay.
    pc::pacedrawing(0);
    return status;
}

void Replayer::returned()
{
    // No End to compare with: all that was recorded has matched so far, and the run counts as cut
    // short.
    if (!recording.end) {
        result = Outcome::cutshort;
        said = secondsinto(recording, current);
    } else if (atend()) {
        compareend();
    } else {
        result = Outcome::diverged;
        said = "at " + secondsinto(recording, current) +
               " s into the run: the replayed game ended, the recorded one did not";
    }
}

std::string Replayer::verdict(const std::string& path, const std::string& note) const
{
    if (result == Outcome::diverged) {
        return path + ": the replay differs from the recording " + said;
    }
    if (result == Outcome::cutshort) {
        return path + ": the recording stops at " + said + " s without its end, as one cut short does" +
               (note.empty() ? "" : " (" + note + ")");
    }
    // Empty when there is nothing to report.
    return {};
}

// Keys go in as the observation that first saw them begins, never before.
void Replayer::feed()
{
    // Stops at the first key still to come, which keeps the keys in order. With a full buffer the
    // key stays for a later call and is not lost.
    while (nextkey < recording.keys.size() && recording.keys[nextkey].observation <= pc::observations() &&
           !pc::keybufferfull()) {
        const Key& key = recording.keys[nextkey++];
        // The clock moves on before the key goes in, so the stage is at the key's time when it is
        // pressed.
        reach(key.time);
        pc::presskey(key.character, key.code);
    }
}

bool Replayer::atend() const
{
    const End& end = *recording.end;
    // The clock alone does not place the end, as the game may poll or draw on after its last
    // reading. Callers make sure that there is an End.
    return cursor.taken == end.samples && pc::observations() == end.observations && pc::changes() == end.changes;
}

void Replayer::checkend()
{
    if (recording.end && atend()) {
        compareend();
        // Leaves the game at the very point where the recorded run stopped, with 0 only if
        // everything matched.
        throw pc::HostStop{result == Outcome::matched ? 0 : 1};
    }
}

void Replayer::compareend()
{
    const End& end = *recording.end;
    // Moves the stage on to the recorded end before comparing, so the time after the last reading
    // is not left out.
    reach(end.time);
    const bool picture = end.picture == picturehash();
    const bool state = end.state == statehash();
    std::string files;
    for (std::size_t i = 0; i < gamefiles; ++i) {
        if (end.files[i] != hash(readgamefile(gamefilenames[i]))) {
            files += files.empty() ? gamefilenames[i] : std::string(" and ") + gamefilenames[i];
        }
    }
    // A differing picture or state is named before differing files, which are mentioned only when
    // both match.
    if (!picture || !state) {
        result = Outcome::diverged;
        said = "at its end, " + secondsinto(recording, current) + " s into the run: " + differences(picture, state);
    } else if (!files.empty()) {
        result = Outcome::diverged;
        said = "at its end, " + secondsinto(recording, current) + " s into the run: the game's files differ (" + files +
               ")";
    } else {
        // The comparison at the end counts as one more checkpoint.
        ++matched;
        result = Outcome::matched;
    }
}

std::string Replayer::differences(bool picture, bool state)
{
    return !state ? (!picture ? "the picture and the game's state differ" : "the game's state differs")
                  : "the picture differs";
}

void Replayer::diverge(const std::string& what)
{
    result = Outcome::diverged;
    said = "at " + secondsinto(recording, current) + " s into the run: " + what;
    // Never returns; callers rely on that and have no code for going on.
    throw pc::HostStop{1};
}

void Replayer::runout(const std::string& what)
{
    // With an End, checkend() would have stopped a matching run before this, so asking for more is
    // a difference. Without one the recording has merely run dry, and the status is 0.
    if (recording.end) {
        diverge("the replayed game " + what + " more often than the recorded one");
    }
    result = Outcome::cutshort;
    said = secondsinto(recording, current);
    throw pc::HostStop{0};
}

// --- The folder

namespace {

std::filesystem::path newtemporaryfolder(std::error_code& error)
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / ("tumblix-replay-" + std::to_string(random()));
        // False without an error means that the name is taken, and the next attempt draws another
        // number.
        if (std::filesystem::create_directory(folder, error)) {
            return folder;
        }
        if (error) {
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

} // namespace

ReplayFolder::ReplayFolder(const Recording& recording, const std::string& keep) : kept(!keep.empty())
{
    std::error_code failure;
    previous = std::filesystem::current_path(failure);
    if (kept) {
        folder = keep;
        // An existing folder gives false with no error and is refused, so that files already in it
        // are not written over. Failures here and below are left in `error` for the caller to look
        // at.
        if (!std::filesystem::create_directory(folder, failure)) {
            error = failure ? "cannot make the folder " + keep + ": " + failure.message()
                            : keep + " already exists; keep the replay's files in a new folder";
            folder.clear();
            return;
        }
    } else {
        folder = newtemporaryfolder(failure);
        if (failure) {
            error = "cannot make a temporary folder: " + failure.message();
            return;
        }
    }
    // A file recorded as missing is passed over, so that the replayed game finds it missing as
    // well.
    for (std::size_t i = 0; i < gamefiles && !failure; ++i) {
        const GameFile& file = recording.files[i];
        const std::filesystem::path name = folder / gamefilenames[i];
        if (file.state == GameFile::State::present) {
            std::ofstream out(name, std::ios::binary);
            out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
            // Flushed by hand, because the stream's destructor would close the file without
            // reporting a failed write.
            if (!out.flush()) {
                failure = std::make_error_code(std::errc::io_error);
            }
        } else if (file.state == GameFile::State::unreadable) {
            std::filesystem::create_directory(name, failure); // not a file, as in the recording
        }
    }
    if (!failure) {
        std::filesystem::current_path(folder, failure);
    }
    if (failure) {
        error = "cannot prepare the folder " + folder.string() + ": " + failure.message();
    }
}

ReplayFolder::~ReplayFolder()
{
    std::error_code ignored;
    if (!previous.empty()) {
        // Goes back first, since some systems do not remove a folder that is still the current
        // one.
        std::filesystem::current_path(previous, ignored);
    }
    // Only the temporary folder goes; one asked for by `keep` stays, with the files the replay
    // left in it.
    if (!folder.empty() && !kept) {
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace replay
