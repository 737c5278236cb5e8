/*
 * Stretches a screen of palette bytes into a 32-bit pixel buffer, keeping a 4:3 picture between
 * bars of black, and redraws only what changed. The constructor works out, for columns and rows
 * alike, which source pixels each output pixel blends, and the inverse: which output pixels a
 * source pixel reaches. A draw compares two screens into bands of changed rows, maps each band to
 * an output rectangle through the inverse tables, and renders it, widening source rows first and
 * then blending pairs of them downwards. The two widened rows kept in the cache are shared state,
 * good only within one rendered rectangle.
 */
#include "hosts/scale/scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace scale {

namespace {

constexpr int sourcewidth = static_cast<int>(pc::screenwidth);
constexpr int sourceheight = static_cast<int>(pc::screenheight);
// A CRT stretched the 320 x 200 mode over a 4:3 tube.
constexpr int tubewidth = 4;
constexpr int tubeheight = 3;
// A share of 256 is a full pixel, so mixing can divide by a shift of 8.
constexpr int whole = 256;
// Changed rows closer than this share a band: one rectangle is cheaper than two small ones.
constexpr int bandgap = 8;
constexpr std::size_t maxbands = 8;

// Both colours' byte-wide channels mixed at once, two to a multiplication.
std::uint32_t mix(std::uint32_t first, std::uint32_t second, int share)
{
    // The two weights add up to 256, so a channel reaches at most 255 * 256 + 128 = 65408 and
    // never carries into its neighbour. The 0x80 rounds to nearest: 0 and 255 at share 128 give
    // (32640 + 128) >> 8 = 128.
    const auto keep = static_cast<std::uint32_t>(whole - share);
    const auto take = static_cast<std::uint32_t>(share);
    const std::uint32_t low =
        ((first & 0x00FF00FFu) * keep + (second & 0x00FF00FFu) * take + 0x00800080u) >> 8 & 0x00FF00FFu;
    const std::uint32_t high =
        (((first >> 8) & 0x00FF00FFu) * keep + ((second >> 8) & 0x00FF00FFu) * take + 0x00800080u) & 0xFF00FF00u;
    return low | high;
}

std::uint32_t* outputrow(Pixels output, int y)
{
    // The pitch counts bytes, so the step is made on a byte pointer.
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(output.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * output.pitch);
}

// For each source pixel, the first and one past the last output pixel whose samples reach it.
// Both grow with the source pixel, so a run of source pixels maps to one run of output pixels.
void dependents(const std::vector<Sample>& samples, int source, std::vector<int>& first, std::vector<int>& end)
{
    first.assign(static_cast<std::size_t>(source), 0);
    end.assign(static_cast<std::size_t>(source), 0);
    const int count = static_cast<int>(samples.size());
    int lower = 0;
    int upper = 0;
    for (int pixel = 0; pixel < source; ++pixel) {
        // A sample with a share also reads index + 1. From 200 to 300 pixels, samples 0 to 3 start
        // at 0, 0, 1 and 2, and sample 1 blends in pixel 1, so source pixel 1 gets [1, 3). When
        // shrinking, a pixel that no sample reads gets an empty run.
        while (lower < count && samples[lower].index + (samples[lower].next > 0 ? 1 : 0) < pixel) {
            ++lower;
        }
        while (upper < count && samples[upper].index <= pixel) {
            ++upper;
        }
        first[pixel] = lower;
        end[pixel] = upper;
    }
}

} // namespace

Rect letterbox(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    Rect rect{0, 0, width, height};
    // Cross-multiplied to compare the shapes without fractions: 1920 x 1080 gives 5760 > 4320, so
    // the picture is 1440 wide with x = 240.
    if (width * tubeheight > height * tubewidth) {
        rect.width = height * tubewidth / tubeheight;
    } else {
        rect.height = width * tubeheight / tubewidth;
    }
    rect.x = (width - rect.width) / 2;
    rect.y = (height - rect.height) / 2;
    return rect;
}

std::vector<Sample> sampling(int source, int destination)
{
    std::vector<Sample> samples(static_cast<std::size_t>(std::max(destination, 0)));
    // Positions are counted in 1/destination of a source pixel, so every boundary is a whole number.
    for (int i = 0; i < destination; ++i) {
        const std::int64_t start = std::int64_t{i} * source;
        const std::int64_t end = start + source;
        const auto index = static_cast<int>(start / destination);
        const std::int64_t boundary = std::int64_t{index + 1} * destination;
        Sample& sample = samples[static_cast<std::size_t>(i)];
        sample.index = index;
        // The last output pixel always ends here, on the source's edge, so index + 1 never passes
        // the last source pixel.
        if (end <= boundary) {
            continue;
        }
        // When shrinking, a pixel may span more than two; the next one stands for all beyond the first.
        const std::int64_t inside = boundary - start;
        const std::int64_t beyond = end - boundary;
        // Rounded to nearest. From 200 to 300, pixel 1 covers 200 to 400 with its boundary at 300:
        // (100 * 256 + 100) / 200 = 128.
        const auto share = static_cast<int>((beyond * whole + (inside + beyond) / 2) / (inside + beyond));
        // With a source of 512 pixels or more, rounding can reach 256; the next pixel then stands
        // alone, which keeps a share below whole.
        if (share >= whole) {
            sample.index = index + 1;
        } else {
            sample.next = share;
        }
    }
    return samples;
}

// The tables are sized from the picture, so it must be declared before them in the class.
Scaler::Scaler(int width, int height)
    : outputwidth(std::max(width, 0)), outputheight(std::max(height, 0)), picture(letterbox(width, height)),
      columns(sampling(sourcewidth, picture.width)), rows(sampling(sourceheight, picture.height))
{
    dependents(columns, sourcewidth, firstcolumn, endcolumn);
    dependents(rows, sourceheight, firstrow, endrow);
    for (auto& row : cache) {
        row.resize(static_cast<std::size_t>(picture.width));
    }
}

std::vector<Rect> Scaler::changes(const unsigned char* shown, const unsigned char* previous)
{
    std::vector<Rect> rects;
    // Without a previous screen the whole output is redrawn, and this is the only case that
    // includes the bars. Only palette bytes are compared otherwise, so new colours alone yield no
    // rectangle.
    if (previous == nullptr) {
        if (outputwidth > 0 && outputheight > 0) {
            rects.push_back(Rect{0, 0, outputwidth, outputheight});
        }
        return rects;
    }
    collectbands(shown, previous);
    for (const Band& band : bands) {
        if (const Rect rect = outputof(band); rect.width > 0 && rect.height > 0) {
            rects.push_back(rect);
        }
    }
    return rects;
}

std::vector<Rect> Scaler::draw(const unsigned char* shown, const unsigned char* previous, const Colours& colours,
                               std::uint32_t black, Pixels output)
{
    const std::vector<Rect> rects = changes(shown, previous);
    for (const Rect& rect : rects) {
        // The renderer gets a view whose first pixel is the rectangle's corner.
        render(rect, shown, colours, black, Pixels{outputrow(output, rect.y) + rect.x, output.pitch});
    }
    return rects;
}

void Scaler::collectbands(const unsigned char* shown, const unsigned char* previous)
{
    bands.clear();
    for (int y = 0; y < sourceheight; ++y) {
        const unsigned char* now = shown + y * sourcewidth;
        const unsigned char* before = previous + y * sourcewidth;
        if (std::memcmp(now, before, sourcewidth) == 0) {
            continue;
        }
        int left = 0;
        // Needs no bounds check: the rows are known to differ, so both scans stop.
        while (now[left] == before[left]) {
            ++left;
        }
        int right = sourcewidth - 1;
        while (now[right] == before[right]) {
            --right;
        }
        // Rows 10 and 18 join, 10 and 19 do not. Once there are maxbands, the last band grows to
        // take in every later change, however far below.
        if (!bands.empty() && (y - bands.back().bottom <= bandgap || bands.size() == maxbands)) {
            Band& band = bands.back();
            band.bottom = y;
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
        } else {
            bands.push_back(Band{y, y, left, right});
        }
    }
}

Rect Scaler::outputof(const Band& band) const
{
    const int left = firstcolumn[band.left];
    const int right = endcolumn[band.right];
    const int top = firstrow[band.top];
    const int bottom = endrow[band.bottom];
    // When shrinking, changed pixels may reach no output pixel at all.
    if (left >= right || top >= bottom) {
        return {};
    }
    return Rect{picture.x + left, picture.y + top, right - left, bottom - top};
}

void Scaler::render(Rect area, const unsigned char* shown, const Colours& colours, std::uint32_t black, Pixels output)
{
    // The columns of the area inside the picture, in picture columns: [left, right).
    const int left = std::clamp(area.x - picture.x, 0, picture.width);
    const int right = std::clamp(area.x + area.width - picture.x, left, picture.width);
    const int before = std::min(picture.x + left - area.x, area.width); // bar columns left of them
    // Cached rows hold just this area's columns of this screen, so nothing may be reused from an
    // earlier call.
    cachedrow = {-1, -1};
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::uint32_t* target = outputrow(output, y - area.y);
        const int row = y - picture.y;
        // An area wholly beside the picture also ends here, before the bar widths below, which
        // would not fit it.
        if (row < 0 || row >= picture.height || left == right) {
            std::fill(target, target + area.width, black);
            continue;
        }
        std::fill(target, target + before, black);
        std::fill(target + before + (right - left), target + area.width, black);
        std::uint32_t* inside = target + before; // picture column x is inside[x - left]
        const Sample& sample = rows[row];
        const std::uint32_t* upper = widened(sample.index, left, right, shown, colours);
        // A row without a share must not ask for the one after it, which does not exist below the
        // last source row.
        if (sample.next == 0) {
            std::copy(upper + left, upper + right, inside);
            continue;
        }
        const std::uint32_t* lower = widened(sample.index + 1, left, right, shown, colours);
        for (int x = left; x < right; ++x) {
            inside[x - left] = mix(upper[x], lower[x], sample.next);
        }
    }
}

const std::uint32_t* Scaler::widened(int row, int begin, int end, const unsigned char* shown, const Colours& colours)
{
    for (std::size_t slot = 0; slot < cache.size(); ++slot) {
        if (cachedrow[slot] == row) {
            return cache[slot].data();
        }
    }
    // Rows are asked for top to bottom, so the lower cached row is the one done with.
    const std::size_t slot = cachedrow[0] < cachedrow[1] ? 0 : 1;
    cachedrow[slot] = row;
    std::uint32_t* line = cache[slot].data();
    const unsigned char* source = shown + row * sourcewidth;
    for (int x = begin; x < end; ++x) {
        const Sample& sample = columns[x];
        const std::uint32_t colour = colours[source[sample.index]];
        line[x] = sample.next == 0 ? colour : mix(colour, colours[source[sample.index + 1]], sample.next);
    }
    return line;
}

} // namespace scale
