/*
 * Records a run of the game and plays it back with checks. The Recorder turns clock readings,
 * calendar readings and keys into records, adds checkpoint hashes, and sends them in chunks to a
 * file or to a live sink. The Replayer is the host the game runs on in a replay: it answers each
 * request with the next record of a Source and stops the run where request and record disagree, or
 * at the recorded end. A caller opens the source, reads its beginning, sets up a ReplayFolder with
 * the recorded files and then calls play(), so that the game and the final file comparison see
 * that folder.
 */
#include "hosts/replay/replay.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include "13h/13h.h"
#include "game/main.h"
#include "game/play.h"
#include "game/tumblix.h"
#include "hosts/replay/stop.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace replay {

namespace {

// Checkpoints every this many input-clock counts of the run: two seconds.
constexpr std::uint64_t checkpointevery = 2 * pc::pitclock;
// A live recording's chunk goes where the game next lets time pass once the observation that sees
// a key is over (a peer can then replay the key and draw all it did), and there too once
// `drawnflush` has passed with the picture changed; at a clock reading after `longdrawing` while
// the picture changes without such a wait, or `quietflush` without.
constexpr auto drawnflush = std::chrono::milliseconds(50);
constexpr auto longdrawing = std::chrono::milliseconds(100);
constexpr auto quietflush = std::chrono::milliseconds(500);

// Collects numbers for statehash(), low byte first and at the width of their type, whatever the
// machine's own byte order. A 32-bit 300 becomes the bytes 2C 01 00 00, a 16-bit -2 becomes FE FF.
class Bytes {
public:
    template <typename Number> void add(Number value)
    {
        const auto bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof value; ++i) {
            out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        }
    }
    const std::vector<unsigned char>& bytes() const { return out; }

private:
    std::vector<unsigned char> out;
};

} // namespace

// Hashes the picture as shown. Recorder and Replayer must both use this function for their hashes
// to be comparable.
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
    // Adding, removing, reordering or widening a field changes the hash, and recordings made
    // before then diverge at their first checkpoint.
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
    // The casts pin the width of these fields in the hash; fields added without one go in at the
    // width of their own type.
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
    std::FILE* in = pc::openfile(name, "rb");
    if (in == nullptr) {
        // The difference matters to ReplayFolder: a missing file is left out of the folder, an
        // unreadable one is stood in for by something that cannot be read as a file.
        file.state = errno == ENOENT ? GameFile::State::missing : GameFile::State::unreadable;
        return file;
    }
    // Reads at most `largestgamefile` bytes; what a longer file holds beyond that is left out.
    std::string bytes(largestgamefile, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    file.state = failed ? GameFile::State::unreadable : GameFile::State::present;
    if (!failed) {
        // After a read error the bytes that did come are dropped, so an unreadable file has no
        // contents to hash or record.
        file.bytes = std::move(bytes);
    }
    return file;
}

// A time before `begin` gives "0.00". The hundredths are cut, not rounded, and padded to two
// digits: three whole seconds past `begin` read "3.00".
std::string secondsinto(std::uint64_t begin, std::uint64_t counts)
{
    const std::uint64_t since = counts > begin ? counts - begin : 0;
    // In two parts, so that no time a reading can hold overflows on the way.
    const std::uint64_t seconds = since / pc::pitclock;
    const std::uint64_t hundredths = since % pc::pitclock * 100 / pc::pitclock;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(seconds),
                  static_cast<unsigned long long>(hundredths));
    return text;
}

std::unique_ptr<Source> openreplay(const std::string& path, std::string& error)
{
    std::shared_ptr<std::FILE> file(pc::openfile(path.c_str(), "rb"), [](std::FILE* f) {
        // A shared_ptr with its own deleter calls it for a null pointer too, and fclose() must not
        // get one.
        if (f != nullptr) {
            std::fclose(f);
        }
    });
    if (!file) {
        error = "cannot read " + path + (errno == ENOENT ? "" : std::string(": ") + std::strerror(errno));
        return nullptr;
    }
    // The function shares ownership of the file, which therefore stays open for as long as a copy
    // of the function exists and is closed with the last.
    return std::make_unique<DecodingSource>([file](unsigned char* into, std::size_t size) -> std::ptrdiff_t {
        const std::size_t got = std::fread(into, 1, size, file.get());
        // Bytes read before an error are handed over first; the error is told by -1 once a read
        // gets nothing. 0 is the plain end of the file.
        if (got == 0 && std::ferror(file.get()) != 0) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    });
}

// Takes the begin record and the file records behind it, and leaves the source at the first record
// of the run itself, where the Replayer picks up. A file without a record keeps the state of a
// fresh Beginning.
bool readbeginning(Source& source, Beginning& beginning, std::string& error)
{
    const Record* record = source.peek();
    if (record == nullptr || record->kind != Record::Kind::begin) {
        // With no complaint from the source the data simply ended, or began with another kind of
        // record.
        error = source.why().empty() ? "cut short before its first whole record" : source.why();
        return false;
    }
    beginning = Beginning{};
    // Read before take(), after which the peeked record is not to be used.
    beginning.begin = record->counts;
    source.take();
    while ((record = source.peek()) != nullptr && record->kind == Record::Kind::file) {
        beginning.files[record->index] = record->file;
        source.take();
    }
    return true;
}

// --- Recording

Recorder::~Recorder()
{
    // Reached with a recording still open when finish() was not called. What is pending is saved
    // but no end record, so a replay of it counts as cut short.
    if (recording()) {
        flush();
        // flush() closes and clears the file itself when it cannot write.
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
    // Flushed at once so that a full or unwritable disk shows before the game starts. Removing the
    // file is proper here, since the exclusive open proved that this call made it.
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(file);
        file = nullptr;
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// The host's nanoseconds as input-clock counts, the unit of the times in a recording.
std::uint64_t Recorder::time() const
{
    return pc::pitcounts(host->now());
}

// Must come before the game runs: the other calls take their time from `host`. The records go out
// as begin, then files, the order readbeginning() expects.
void Recorder::start(pc::Host& from)
{
    host = &from;
    // A file got its header in create(); a sink gets it here, and one that refuses it is dropped.
    if (sink && !sink(Writer::header())) {
        sink = nullptr;
    }
    const std::uint64_t begin = time();
    writer.begin(begin);
    for (std::size_t i = 0; i < gamefiles; ++i) {
        writer.file(i, readgamefile(gamefilenames[i]));
    }
    nextcheckpoint = begin + checkpointevery;
    // The beginning goes out now, so even a run that dies early leaves one that can be read.
    flush();
}

bool Recorder::finish()
{
    // Nothing to end, because recording stopped or did not start; the answer still tells of an
    // earlier failure.
    if (!recording() || host == nullptr) {
        return !failed;
    }
    End end;
    // These three counts mark the point where the run ended. Replayer::atend() waits for the same
    // three, since time alone would not place an end between two clock readings.
    end.samples = samples;
    end.observations = pc::observations();
    end.changes = pc::changes();
    end.time = time();
    end.picture = picturehash();
    end.state = statehash();
    for (std::size_t i = 0; i < gamefiles; ++i) {
        end.files[i] = hash(readgamefile(gamefilenames[i]));
    }
    writer.end(end);
    flush();
    // A write put off until closing may fail here, so the recording counts as good only after
    // this. flush() may have cleared `file` already.
    if (file != nullptr && std::fclose(file) != 0) {
        std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", program.c_str(), path.c_str(),
                     std::strerror(errno));
        failed = true;
    }
    file = nullptr;
    sink = nullptr;
    return !failed;
}

void Recorder::calendar(std::int64_t seconds)
{
    if (recording()) {
        writer.calendar(seconds);
        flushifdue();
    }
}

void Recorder::clock(std::uint64_t counts)
{
    if (!recording()) {
        return;
    }
    // The reading goes in before its checkpoint: Replayer::now() takes the reading and then looks
    // for checkpoints right behind it.
    writer.sample(counts);
    ++samples;
    if (counts >= nextcheckpoint) {
        writer.checkpoint(picturehash(), statehash());
        // Counted from this reading, not from the time that was due, so a long gap gives one
        // checkpoint and not a burst. Due at 2 s but read at 7 s, the next is due at 9 s.
        nextcheckpoint = counts + checkpointevery;
    }
    // Flushing comes last, which keeps a checkpoint in the chunk of its reading.
    if (sink) {
        flushlive();
    } else {
        flushifdue();
    }
}

// `observation` is the look at the keyboard that first sees this key, and the replay presses it at
// that one. The latest key's number is kept so that a live recording knows when the game has seen
// it.
void Recorder::key(std::uint8_t character, std::uint8_t code, std::uint64_t observation)
{
    if (recording()) {
        writer.key({observation, time(), character, code});
        keyed = true;
        keyobservation = observation;
        flushifdue();
    }
}

// The game may wait long for a key now, and a recording cut short then should hold what came; a
// peer needs it all to come to the same wait.
void Recorder::blocking()
{
    if (recording()) {
        flush();
    }
}

// True once a key recorded since it was last sent has been reached by the game's observations.
bool Recorder::keyseen() const
{
    return keyed && pc::observations() >= keyobservation;
}

// The live rule at a clock reading: send when the chunk is full, after a quiet while, or sooner
// when the picture has changed. A key seen is no reason here, as the game may still be drawing
// what it did; idling() sends that.
void Recorder::flushlive()
{
    const auto since = std::chrono::steady_clock::now() - lastflush;
    if (writer.pending() >= chunkrecords || since >= quietflush ||
        (since >= longdrawing && pc::changes() != flushedchanges)) {
        flush();
    }
}

// Called where the game lets time pass, and of use to a live sink alone; a file goes by
// flushifdue().
void Recorder::idling()
{
    if (sink && (keyseen() ||
                 (std::chrono::steady_clock::now() - lastflush >= drawnflush && pc::changes() != flushedchanges))) {
        flush();
    }
}

void Recorder::flushifdue()
{
    if (writer.pending() >= chunkrecords || std::chrono::steady_clock::now() - lastflush >= flushevery) {
        flush();
    }
}

// A recording that cannot be written stops, with a word, and the game plays on.
void Recorder::flush()
{
    lastflush = std::chrono::steady_clock::now();
    // A key that the game has not yet seen stays marked although its record goes out now. Once it
    // is seen, idling() sends another chunk with what followed from it.
    keyed = keyed && !keyseen();
    flushedchanges = pc::changes();
    const std::string chunk = writer.chunk();
    // The time and change marks above are renewed even with nothing to send, so the waits start
    // afresh.
    if (chunk.empty()) {
        return;
    }
    // A sink that refuses a chunk is dropped without a word and without setting `failed`.
    if (sink) {
        if (!sink(chunk)) {
            sink = nullptr;
        }
        return;
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size() || std::fflush(file) != 0) {
        std::fprintf(stderr, "%s: cannot write the recording %s: %s; it stops here\n", program.c_str(), path.c_str(),
                     std::strerror(errno));
        std::fclose(file);
        file = nullptr;
        failed = true;
    }
}

// Passes each event on to the recorders in the order of the list, so several can record the same
// run, say one to a file and one to a peer.
void Recorders::calendar(std::int64_t seconds)
{
    for (pc::Recorder* recorder : all) {
        recorder->calendar(seconds);
    }
}

void Recorders::clock(std::uint64_t counts)
{
    for (pc::Recorder* recorder : all) {
        recorder->clock(counts);
    }
}

void Recorders::key(std::uint8_t character, std::uint8_t code, std::uint64_t observation)
{
    for (pc::Recorder* recorder : all) {
        recorder->key(character, code, observation);
    }
}

void Recorders::blocking()
{
    for (pc::Recorder* recorder : all) {
        recorder->blocking();
    }
}

void Recorders::idling()
{
    for (pc::Recorder* recorder : all) {
        recorder->idling();
    }
}

// --- Replaying

namespace {

// The keys a recording holds before the game could read them are at most what the keyboard's
// buffer holds: one that came when it was full was never recorded.
constexpr std::size_t mostwaiting = 64;

} // namespace

// Shows how far the replay has come without taking a record, unlike Replayer::now(), which uses up
// one recorded reading per call.
std::uint64_t ReplayClock::now()
{
    return pc::pitnanoseconds(replayer.time());
}

// Needs a source from which readbeginning() has taken the beginning; the clock starts at the
// recorded one.
Replayer::Replayer(Source& source, const Beginning& beginning, Stage& stage, unsigned pacing)
    : source(source), begin(beginning.begin), stage(stage), pacing(pacing), current(beginning.begin)
{
    lookahead();
}

// The next record, left in the source. An end is noted as soon as it is seen, which may be well
// before the run reaches it.
const Record* Replayer::ahead()
{
    const Record* record = source.peek();
    if (record != nullptr && record->kind == Record::Kind::end) {
        end = record->end;
    }
    return record;
}

// Moves keys out of the way so that the next reading can be seen. A key may be recorded ahead of a
// clock reading and yet be seen by the game after it; feed() presses it when its observation
// comes.
void Replayer::pullkeys()
{
    for (const Record* record = ahead(); record != nullptr && record->kind == Record::Kind::key; record = ahead()) {
        if (keys.size() == mostwaiting) {
            diverge("more keys came than the game read");
        }
        keys.push_back(record->key);
        source.take();
    }
}

// Once the end is known the run may end inside any drawing, so the host hears of each pixel. From
// a file it is known in time: the record before it is taken (or its key pressed) before the run
// gets there. Where the records are still coming, only what has come is looked at: the game is
// not held up waiting for what comes after its latest reading, and the end, should it come
// later, is taken at the next call.
void Replayer::lookahead()
{
    const Record* record = source.peekcome();
    if (record != nullptr && record->kind == Record::Kind::end) {
        end = record->end;
    }
    // Done once, when the end first becomes known.
    if (end && !endzone) {
        endzone = true;
        pc::pacedrawing(1);
    }
}

void Replayer::reach(std::uint64_t time)
{
    // The replay's time does not go back: a key stamped earlier than the latest reading leaves it
    // as it is, and the stage hears of real advances alone.
    if (time > current) {
        current = time;
        stage.reach(current);
    }
}

std::uint64_t Replayer::now()
{
    // The recorded run may have ended just before this request, in which case the replay must end
    // here too and not ask for another record.
    checkend();
    pullkeys();
    const Record* record = ahead();
    // Nothing left to answer with. If this is not the recorded end, the game asked once too often
    // or the recording breaks off.
    if (record == nullptr || record->kind == Record::Kind::end) {
        checkend(); // the end may have come only now
        runout("read the clock");
    }
    if (record->kind != Record::Kind::sample) {
        diverge("the game reads the clock where the recorded one did not");
    }
    // Copied before take(), and compared after reach(), so that a divergence at the checkpoint is
    // reported at the time of this reading.
    const std::uint64_t counts = record->counts;
    source.take();
    ++samples;
    reach(counts);
    // A checkpoint follows the reading it was taken at, in the same chunk: it has come with it.
    for (record = source.peekcome(); record != nullptr && record->kind == Record::Kind::checkpoint;
         record = source.peekcome()) {
        const bool picture = record->picture == picturehash();
        const bool state = record->state == statehash();
        if (!picture || !state) {
            diverge(differences(picture, state));
        }
        ++matched;
        source.take();
    }
    lookahead();
    return pc::pitnanoseconds(counts);
}

// Works as now() does, but takes a calendar record and does not move the run's time.
std::int64_t Replayer::calendar()
{
    checkend();
    pullkeys();
    const Record* record = ahead();
    if (record == nullptr || record->kind == Record::Kind::end) {
        checkend();
        runout("read the calendar");
    }
    if (record->kind != Record::Kind::calendar) {
        diverge("the game reads the calendar where the recorded one did not");
    }
    const std::int64_t seconds = record->seconds;
    source.take();
    lookahead();
    return seconds;
}

// The end is looked for again after the keys: looking for them may have brought it.
void Replayer::poll()
{
    checkend();
    feed();
    checkend();
    stage.poll();
}

// The waits are the recording's: they pass as the clock readings come.
void Replayer::idle(std::uint32_t)
{
    checkend();
    feed();
    checkend();
    stage.poll();
}

void Replayer::waitkey()
{
    checkend();
    feed();
    checkend();
    // A key is ready, so the game's wait is over at once.
    if (pc::keypending()) {
        return;
    }
    const Record* record = ahead();
    // A key is recorded but belongs to a later observation than the game has reached.
    if (!keys.empty() || (record != nullptr && record->kind == Record::Kind::key)) {
        diverge("the game waits for a key where the recorded one had one");
    }
    // Other records follow, so the recorded game went on at this point without a key.
    if (record != nullptr && record->kind != Record::Kind::end) {
        diverge("the game waits for a key where the recorded one did not");
    }
    // The recording has nothing more than perhaps its end. One cut short often stops here, because
    // Recorder::blocking() flushes before such a wait.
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
    // Before the end is known the calls already come at the set pace and go straight on.
    // Afterwards they come for each pixel and are thinned out here: with a pacing of 100 every
    // hundredth goes on, with 0 none does.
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

void Replayer::play()
{
    // From here the game's requests come to this object, until it is detached below; it must
    // outlive that time.
    pc::attach(this);
    try {
        gamemain();
        returned();
    } catch (const pc::HostStop&) {
        // The Replayer sets its own result before it stops the run, so a result still at `running`
        // means the stage stopped it.
        if (result == Outcome::running) {
            result = Outcome::stopped;
        }
    }
    // Detaches on both ways out, by return or by stop, and undoes the pixel by pixel pace that
    // lookahead() may have set.
    pc::attach(nullptr);
    pc::pacedrawing(0);
}

void Replayer::returned()
{
    pullkeys();
    const Record* record = ahead();
    // atend() reads `end`, which ahead() has just filled in, as the record is an end.
    if (record != nullptr && record->kind == Record::Kind::end && atend()) {
        compareend();
        return;
    }
    // Something recorded is left over, be it an event, a key or an end whose counts do not fit.
    if (record != nullptr || !keys.empty()) {
        result = Outcome::diverged;
        said =
            "at " + secondsinto(begin, current) + " s into the run: the replayed game ended, the recorded one did not";
        return;
    }
    result = source.ending() == Source::Ending::broken ? Outcome::broken : Outcome::cutshort;
}

// 0 when the replay matched or was stopped from outside, 3 when the recording is cut short, 1
// otherwise, `running` included.
int Replayer::status() const
{
    switch (result) {
    case Outcome::matched:
    case Outcome::stopped:
        return 0;
    case Outcome::cutshort:
        return 3;
    case Outcome::running:
    case Outcome::diverged:
    case Outcome::broken:
        break;
    }
    return 1;
}

// `said` starts with "at", as it continues the sentence begun here.
std::string Replayer::verdict(const std::string& path) const
{
    const std::string why = source.why();
    switch (result) {
    case Outcome::diverged:
        return path + ": the replay differs from the recording " + said;
    case Outcome::cutshort:
        return path + ": the recording stops at " + secondsinto(begin, current) +
               " s without its end, as one cut short does" + (why.empty() ? "" : " (" + why + ")");
    case Outcome::broken:
        return path + ": " + why + "; the replay went as recorded up to " + secondsinto(begin, current) +
               " s into the run";
    case Outcome::running:
    case Outcome::matched:
    case Outcome::stopped:
        break;
    }
    return {};
}

// Keys go in as the observation that first saw them begins, never before.
void Replayer::feed()
{
    // A full keyboard buffer holds a key back as well; it waits for a later call and is not lost.
    const auto due = [](const Key& key) { return key.observation <= pc::observations() && !pc::keybufferfull(); };
    // Keys set aside by pullkeys() are older than those still in the source and go first. If one
    // of them is not due, those behind it wait too, which keeps the order.
    while (!keys.empty() && due(keys.front())) {
        const Key key = keys.front();
        keys.pop_front();
        // Time moves on before the press, so the stage sees the key at its recorded time.
        reach(key.time);
        pc::presskey(key.character, key.code);
        stage.keyed(key.character, key.code);
    }
    if (!keys.empty()) {
        return;
    }
    for (const Record* record = ahead(); record != nullptr && record->kind == Record::Kind::key && due(record->key);
         record = ahead()) {
        const Key key = record->key;
        source.take();
        reach(key.time);
        pc::presskey(key.character, key.code);
        stage.keyed(key.character, key.code);
    }
    lookahead();
}

// Call with `end` set. The counts must be equal, not just reached: the end is one exact point of
// the run.
bool Replayer::atend() const
{
    return samples == end->samples && pc::observations() == end->observations && pc::changes() == end->changes;
}

void Replayer::checkend()
{
    if (end && atend()) {
        compareend();
        // Unwinds the game back to play(), with the result already set by compareend().
        stoprun(status());
    }
}

void Replayer::compareend()
{
    reach(end->time);
    const bool picture = end->picture == picturehash();
    const bool state = end->state == statehash();
    std::string files;
    for (std::size_t i = 0; i < gamefiles; ++i) {
        // Reads the files from the working folder, so the ReplayFolder must still be in place when
        // the run ends.
        if (end->files[i] != hash(readgamefile(gamefilenames[i]))) {
            files += files.empty() ? gamefilenames[i] : std::string(" and ") + gamefilenames[i];
        }
    }
    // A difference in picture or state is reported before one in the files.
    if (!picture || !state) {
        result = Outcome::diverged;
        said = "at its end, " + secondsinto(begin, current) + " s into the run: " + differences(picture, state);
    } else if (!files.empty()) {
        result = Outcome::diverged;
        said =
            "at its end, " + secondsinto(begin, current) + " s into the run: the game's files differ (" + files + ")";
    } else {
        // The end counts as one more matched checkpoint.
        ++matched;
        // Whole only with nothing after the end.
        source.take();
        result =
            source.peek() == nullptr && source.ending() == Source::Ending::whole ? Outcome::matched : Outcome::broken;
    }
}

// Each argument says whether that part matched; at least one must be false for the text to be
// true.
std::string Replayer::differences(bool picture, bool state)
{
    return !state ? (!picture ? "the picture and the game's state differ" : "the game's state differs")
                  : "the picture differs";
}

void Replayer::diverge(const std::string& what)
{
    said = "at " + secondsinto(begin, current) + " s into the run: " + what;
    stop(Outcome::diverged);
}

void Replayer::runout(const std::string& what)
{
    // The end is known but its counts were not met when the game asked for more, so the game went
    // another way. Without an end the game did nothing wrong and the recording is what ran out.
    if (end) {
        diverge("the replayed game " + what + " more often than the recorded one");
    }
    stop(source.ending() == Source::Ending::broken ? Outcome::broken : Outcome::cutshort);
}

void Replayer::stop(Outcome outcome)
{
    // Set before the run unwinds, or play() would take it for a stop by the stage.
    result = outcome;
    stoprun(status());
}

// --- The folder

namespace {

// Makes a folder that did not exist before, in the system's temporary place. create_directory()
// gives false without an error when the name is taken, and then another number is tried, up to 100
// times.
std::filesystem::path newtemporaryfolder(std::error_code& error)
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / ("tumblix-replay-" + std::to_string(random()));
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

ReplayFolder::ReplayFolder(const std::array<GameFile, gamefiles>& files, const std::string& keep) : kept(!keep.empty())
{
    std::error_code failure;
    // Remembered before anything changes, so the destructor can go back. It stays empty if it
    // cannot be told, and then the destructor does not try.
    previous = std::filesystem::current_path(failure);
    if (kept) {
        folder = keep;
        // False without a failure means that the folder exists; it is refused, so that files
        // already in it are neither overwritten nor mixed with the replay's.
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
    // Stops at the first failure. A file recorded as missing gets nothing, so the game finds it
    // missing again.
    for (std::size_t i = 0; i < gamefiles && !failure; ++i) {
        const GameFile& file = files[i];
        const std::filesystem::path name = folder / gamefilenames[i];
        if (file.state == GameFile::State::present) {
            std::FILE* out = std::fopen(name.string().c_str(), "wb");
            const bool written =
                out != nullptr && std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
            // The close comes first in the test so that it happens after a short write too, and a
            // close that fails counts as a failed write.
            if ((out != nullptr && std::fclose(out) != 0) || !written) {
                failure = std::make_error_code(std::errc::io_error);
            }
        } else if (file.state == GameFile::State::unreadable) {
            std::filesystem::create_directory(name, failure); // not a file, as in the recording
        }
    }
    // The working folder changes last, once the files are in place.
    if (!failure) {
        std::filesystem::current_path(folder, failure);
    }
    // `folder` stays set, so the destructor still removes a temporary folder that was half
    // prepared.
    if (failure) {
        error = "cannot prepare the folder " + folder.string() + ": " + failure.message();
    }
}

ReplayFolder::~ReplayFolder()
{
    std::error_code ignored;
    if (!previous.empty()) {
        // Leaves the folder before removing it, as some systems do not remove a folder in use.
        // Errors are dropped here: a destructor has nobody to tell and must not throw.
        std::filesystem::current_path(previous, ignored);
    }
    if (!folder.empty() && !kept) {
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace replay
