/*
 * Keeps the palette indices last drawn beside their RGBA form, so that finding changes is a byte
 * comparison and only rows that differ are converted again.
 */
#include "hosts/web/picture.h"

#include <algorithm>
#include <cstring>

#include "pc/palette.h"

namespace web {

Frame::Frame()
{
    for (unsigned index = 0; index < colours.size(); ++index) {
        const pc::Rgb& dac = pc::vgapalette[index];
        colours[index] = {pc::dac8(dac[0]), pc::dac8(dac[1]), pc::dac8(dac[2]), 255};
    }
    // Must follow the loop, since it paints with the table's colour 0.
    clear();
}

void Frame::clear()
{
    indices.fill(0);
    for (unsigned i = 0; i < pc::picturesize; ++i) {
        std::memcpy(&pixels[4 * i], colours[0].data(), 4);
    }
}

bool Frame::shows(const unsigned char picture[pc::picturesize]) const
{
    return std::memcmp(indices.data(), picture, pc::picturesize) == 0;
}

Rows Frame::update(const unsigned char picture[pc::picturesize])
{
    Rows changed{pc::screenheight, 0};
    for (unsigned y = 0; y < pc::screenheight; ++y) {
        const unsigned row = y * pc::screenwidth;
        if (std::memcmp(&indices[row], &picture[row], pc::screenwidth) == 0) {
            continue;
        }
        for (unsigned i = row; i < row + pc::screenwidth; ++i) {
            indices[i] = picture[i];
            std::memcpy(&pixels[4 * i], colours[picture[i]].data(), 4);
        }
        // If only rows 5 and 9 differ the result is {5, 10}, unchanged rows between them included.
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
    }
    // With no row changed this still holds {200, 0}, which empty() would not count as empty.
    if (changed.bottom == 0) {
        return {};
    }
    return changed;
}

} // namespace web
