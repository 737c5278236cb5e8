/*
 * Turns the pictures a replay shows into an animated GIF, through giflib. observe() holds one
 * picture back as pending, because a frame is written with its delay in front and that delay is
 * known once a later picture replaces it; emit() then writes the pending one. The output is opened
 * at the first emit(), so a run that ends before the start time makes no file. finish() writes the
 * last picture, closes the encoder and lets the new file take its name. The first failure is kept
 * in `failed` and `reason`, stops further frames and is told by finish().
 */
#include "hosts/replay/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/palette.h"
#include "pc/pit.h"

namespace gif {

namespace {

constexpr unsigned longestdelay = 65535; // what a frame's delay field holds, in hundredths
// A picture that stays longer than a day is shown for a day: a clock that leaps years ahead, as a
// damaged or made-up file may hold, would otherwise take billions of frames.
constexpr std::uint64_t longeststill = 24 * 60 * 60 * 100;
// In hundredths too: frames begin on multiples of it, and finish() gives the last frame at least
// this much.
constexpr std::uint64_t grid = 2;

// giflib's write callback. `UserData` is the stream open() handed to EGifOpen(); a short write
// returns fewer bytes than asked, which giflib reports as an error of the call that wrote them.
int put(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

} // namespace

// `now` gets its full size here because observe() has the shown picture copied straight into it.
// `emitted` starts empty, which tells emit() that no frame has been written yet.
Animation::Animation(std::string path, std::uint64_t from, std::uint64_t to, int scale)
    : path(std::move(path)), from(from), to(to), scale(scale), now(pc::picturesize)
{}

Animation::~Animation()
{
    abandon();
}

// A time before `from` counts as 0. Points in time are rounded down, not durations, so rounding
// errors do not add up over many frames: 157 hundredths becomes 156, and the next frame makes up
// the lost one.
std::uint64_t Animation::boundary(std::uint64_t time) const
{
    const std::uint64_t since = time > from ? time - from : 0;
    // In two parts, so that no time a reading can hold overflows on the way.
    const std::uint64_t hundredths = since / pc::pitclock * 100 + since % pc::pitclock * 100 / pc::pitclock;
    return hundredths / grid * grid;
}

void Animation::observe(std::uint64_t time)
{
    // The picture seen now came up at the previous call, so its frame starts there, or at `from`
    // when that call was earlier. A picture that came up at `to` or later is left out.
    const std::uint64_t since = std::max(last, from);
    last = time;
    if (done || failed || time < from || since >= to) {
        return;
    }
    // The change counter spares copying and comparing a picture that cannot differ. The first
    // picture is taken whatever the counter says.
    if (pending && pc::changes() == changes) {
        return;
    }
    changes = pc::changes();
    pc::shown(now.data());
    // The counter moved but the pixels are the same again: the pending picture goes on, with its
    // old start.
    if (pending && now == pendingpicture) {
        return;
    }
    const std::uint64_t start = boundary(since);
    // A picture that lasted less than a grid step is replaced without a frame. With a pending
    // start of 10, a successor from 11 rounds to 10 and takes its place; one from 13 rounds to 12,
    // and the pending picture is written for 2.
    if (pending && start != pendingstart) {
        emit(start - pendingstart);
    }
    pending = true;
    pendingstart = start;
    pendingpicture = now;
}

bool Animation::open()
{
    out = std::make_unique<pc::NewFile>(path);
    int error = 0;
    file = out->file() != nullptr ? EGifOpen(out->file(), put, &error) : nullptr;
    if (file == nullptr) {
        return false;
    }
    // Must come before the screen descriptor, which writes the file's signature: the loop and
    // delay extensions belong to GIF89a.
    EGifSetGifVersion(file, true);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        const pc::Rgb& dac = pc::vgapalette[static_cast<std::size_t>(i)];
        colours[i] = {pc::dac8(dac[0]), pc::dac8(dac[1]), pc::dac8(dac[2])};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    const bool made =
        map != nullptr && EGifPutScreenDesc(file, static_cast<int>(pc::screenwidth) * scale,
                                            static_cast<int>(pc::screenheight) * scale, 8, 0, map) == GIF_OK;
    // Freed whether or not the descriptor was written; giflib keeps its own copy of the map.
    GifFreeMapObject(map);
    // Played over and over, as animated pictures are.
    unsigned char loop[3] = {1, 0, 0};
    return made && EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(file) == GIF_OK;
}

// Writes the pending picture, as the part that differs from what the GIF shows, for `delay`.
void Animation::emit(std::uint64_t delay)
{
    // After a failure nothing more is written, so callers need not check.
    if (failed) {
        return;
    }
    // Cleared so that fail() does not report an old error as the reason for this one.
    errno = 0;
    if (file == nullptr && !open()) {
        fail();
        return;
    }
    const int width = static_cast<int>(pc::screenwidth);
    const int height = static_cast<int>(pc::screenheight);
    int left = 0;
    int top = 0;
    int right = width - 1;
    int bottom = height - 1;
    // The first frame covers the whole picture; later ones cover the smallest rectangle around the
    // changed pixels. The bounds start inside out, so the first differing pixel sets all four, and
    // `right` still at -1 means none differed.
    if (!emitted.empty()) {
        left = width;
        top = height;
        right = -1;
        bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y * width + x);
                if (pendingpicture[at] != emitted[at]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0) {
            left = right = top = bottom = 0; // nothing changed: a pixel as it is carries the delay
        }
    }
    emitted = pendingpicture;
    delay = std::min(delay, longeststill);
    // Beyond what one frame's delay holds the same pixel is shown again.
    do {
        // A delay of 100000 hundredths becomes a frame of 65535 and a second one of 34465. The
        // second is the top left pixel, repeated as it already is, so it costs a few bytes.
        const auto part = static_cast<unsigned>(std::min<std::uint64_t>(delay, longestdelay));
        if (!putframe(emitted.data(), left, top, right - left + 1, bottom - top + 1, part)) {
            fail();
            return;
        }
        delay -= part;
        left = right = top = bottom = 0;
    } while (delay > 0);
}

// Writes one rectangle of `picture`, which is the full screen. The rectangle is in unscaled
// pixels; scaling happens here alone.
bool Animation::putframe(const unsigned char* picture, int left, int top, int width, int height, unsigned delay)
{
    GraphicsControlBlock control{};
    // Earlier frames stay on screen beneath this one, which is what lets emit() write just the
    // changed part.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
        EGifPutImageDesc(file, left * scale, top * scale, width * scale, height * scale, false, nullptr) != GIF_OK) {
        return false;
    }
    // One line of the scaled rectangle, written `scale` times. At a scale of 3 the pixel at x = 2
    // fills places 6 to 8.
    std::vector<GifPixelType> row(static_cast<std::size_t>(width * scale));
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::fill_n(row.begin() + x * scale, scale,
                        picture[static_cast<std::size_t>(y) * pc::screenwidth + static_cast<std::size_t>(left + x)]);
        }
        for (int copy = 0; copy < scale; ++copy) {
            if (EGifPutLine(file, row.data(), static_cast<int>(row.size())) != GIF_OK) {
                return false;
            }
        }
    }
    return true;
}

bool Animation::finish(std::uint64_t time, std::string& error)
{
    // Takes in what was shown between the last observation and the end.
    observe(time);
    if (!pending && !failed) {
        error = "the run is over before the GIF would begin";
        abandon();
        return false;
    }
    const std::uint64_t end = boundary(std::min(time, to));
    // A last picture that came up just before the end would round to no time at all; it still gets
    // one grid step.
    emit(std::max(end > pendingstart ? end - pendingstart : 0, grid));
    done = true;
    int status = 0;
    errno = 0;
    // Closing writes the GIF's trailer, so it has to succeed before the file may take its name
    // below.
    if (!failed && EGifCloseFile(file, &status) != GIF_OK) {
        fail();
    }
    file = nullptr;
    if (!failed && !out->keep(pc::NewFile::Replace::no)) {
        fail();
    }
    if (failed) {
        // The name was free or taken regardless of what was written, so this case gets advice in
        // place of the system's message.
        error = reason == EEXIST ? path + " already exists; write the GIF to a new file"
                                 : "cannot write " + path + ": " + std::strerror(reason);
        abandon();
        return false;
    }
    out.reset();
    return true;
}

// What the system said of the failure, or a fault of the encoder's own.
void Animation::fail()
{
    // The first failure's reason stays; later ones mostly follow from it.
    if (!failed) {
        failed = true;
        reason = errno != 0 ? errno : EIO;
    }
}

// Does nothing harmful after a successful finish(), which leaves both pointers empty, so the
// destructor can call it without asking.
void Animation::abandon()
{
    done = true;
    if (file != nullptr) {
        int status = 0;
        // Before `out` goes: closing may still write through put() into the stream that `out`
        // owns.
        EGifCloseFile(file, &status);
        file = nullptr;
    }
    out.reset();
}

} // namespace gif
