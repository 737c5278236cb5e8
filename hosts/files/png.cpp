/*
 * Encodes palette or RGBA pictures as 8-bit PNG files with libpng. Both public writers describe
 * their pixels in an Image and pass it to write, which has writewhole supply the open file and
 * runs encode on it. What encode returns is the callback's answer to writewhole, so a libpng
 * failure is reported there and not by an exception.
 */
#include "hosts/files/png.h"

#include <png.h>

#include <cstdio>

#include "pc/files.h"
#include "pc/palette.h"

namespace pc {

namespace {

struct Image {
    unsigned width;
    unsigned height;
    bool indexed; // palette indices in the standard palette, or red, green, blue and alpha
    const unsigned char* pixels;
};

// libpng reports errors by longjmp, so nothing in here may own a destructor.
bool encode(std::FILE* file, const Image& image)
{
    // With no handlers given, libpng uses its own: an error prints a message and jumps to the
    // setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in a later libpng call returns here with a nonzero value. Both pointers are set
    // before this point and not changed until the destroy call, so they are still valid to free
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }

    png_color colours[256];
    for (unsigned i = 0; i < 256; ++i) {
        colours[i].red = dac8(vgapalette[i][0]);
        colours[i].green = dac8(vgapalette[i][1]);
        colours[i].blue = dac8(vgapalette[i][2]);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.indexed) {
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    // Rows lie end to end without padding: 16 RGBA pixels take 64 bytes, so row 2 starts at byte
    // 128.
    const unsigned rowbytes = image.indexed ? image.width : image.width * 4;
    for (unsigned y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels + y * rowbytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write(const std::string& path, const Image& image)
{
    return pc::writewhole(path, [&](std::FILE* file) { return encode(file, image); });
}

} // namespace

bool writepng(const std::string& path, const unsigned char picture[picturesize])
{
    return write(path, {screenwidth, screenheight, true, picture});
}

bool writergbapng(const std::string& path, int size, const std::uint8_t* pixels)
{
    return write(path, {static_cast<unsigned>(size), static_cast<unsigned>(size), false, pixels});
}

} // namespace pc
