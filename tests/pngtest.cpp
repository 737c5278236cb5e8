/*
 * Reads the PNG writer's output back with libpng and compares size, palette and pixels, then
 * checks that a write which fails returns false and leaves nothing behind. The fixture gives each
 * test a new temporary directory and a known picture; the first test writes that picture there and
 * has decode load the file for comparison. Both tests end by listing the directory, so a forgotten
 * temporary file is caught as well as a wrong picture.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/files/png.h"
#include "pc/palette.h"
#include "tests/disklimit.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourtype = 0;
    int colours = 0;
    png_color palette[256] = {};
    unsigned char pixels[pc::picturesize] = {};
};

// Plain data only: libpng leaves by longjmp on a bad file.
bool decode(const char* path, Decoded& out)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error comes back to this line with a nonzero value. png, info and file are set
    // before it and not assigned again before a jump, so the cleanup can rely on them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.width, &out.height, &out.depth, &out.colourtype, nullptr, nullptr, nullptr);
    png_colorp palette = nullptr;
    png_get_PLTE(png, info, &palette, &out.colours);
    // Without a palette in the file libpng leaves colours alone, at 0 in a new Decoded, and the
    // null pointer is not followed.
    for (int i = 0; i < out.colours && i < 256; ++i) {
        out.palette[i] = palette[i];
    }
    // Has to come before the rows are read, since they go into an array sized for one screen.
    // png_error does not return: it jumps to the cleanup above and decode gives false.
    if (out.width != pc::screenwidth || out.height != pc::screenheight || out.depth != 8) {
        png_error(png, "not a 320 x 200 picture of bytes");
    }
    png_bytep rows[pc::screenheight];
    for (unsigned y = 0; y < pc::screenheight; ++y) {
        rows[y] = out.pixels + y * pc::screenwidth;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

class Png : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pngtest-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        for (unsigned i = 0; i < pc::picturesize; ++i) {
            // Pixels 0, 1 and 320 get 0, 7 and 193 (2241 modulo 256), so each row starts at a
            // different value from the one above and a shifted row shows up.
            picture[i] = static_cast<unsigned char>(i * 7 + i / 320);
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    unsigned char picture[pc::picturesize];
};

TEST_F(Png, WritesAnIndexedPictureInTheStandardPalette)
{
    const fs::path path = dir / "shot.png";
    // A remnant of this text would make decoding fail, so the writer has to replace the file.
    std::ofstream(path) << "an older file in the way";
    ASSERT_TRUE(pc::writepng(path.string(), picture));

    auto decoded = std::make_unique<Decoded>();
    ASSERT_TRUE(decode(path.c_str(), *decoded));
    EXPECT_EQ(decoded->width, 320u);
    EXPECT_EQ(decoded->height, 200u);
    EXPECT_EQ(decoded->depth, 8);
    EXPECT_EQ(decoded->colourtype, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(decoded->colours, 256);

    const struct {
        int index;
        int red, green, blue;
    } colours[] = {
        {0, 0, 0, 0},        // black
        {15, 255, 255, 255}, // bright white
        {40, 255, 0, 0},     // the first hue of the brightest ring
        {248, 0, 0, 0},      // the black tail
        {1, 0, 0, 170},      // blue: 42 widens to 170
        {6, 170, 85, 0},     // brown: 21 widens to 85
    };
    for (const auto& c : colours) {
        const png_color& entry = decoded->palette[c.index];
        EXPECT_EQ(entry.red, c.red) << "colour " << c.index;
        EXPECT_EQ(entry.green, c.green) << "colour " << c.index;
        EXPECT_EQ(entry.blue, c.blue) << "colour " << c.index;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(decoded->palette[i].green, pc::dac8(pc::vgapalette[i][1])) << "colour " << i;
    }

    EXPECT_EQ(0, std::memcmp(decoded->pixels, picture, sizeof picture));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "the picture alone";
}

TEST_F(Png, FailsWithoutLeavingAFile)
{
    // No such directory: the temporary cannot even be made.
    EXPECT_FALSE(pc::writepng((dir / "missing" / "shot.png").string(), picture));

    // A directory in the way: the picture is written, but cannot take the name.
    fs::create_directory(dir / "taken");
    EXPECT_FALSE(pc::writepng((dir / "taken").string(), picture));
    EXPECT_TRUE(fs::is_directory(dir / "taken"));

    // A full disk: libpng's write fails part way, which it reports by longjmp.
    for (unsigned i = 0; i < pc::picturesize; ++i) {
        // The product wraps at 32 bits and its top byte is kept: i = 1 gives 158, i = 2 gives 60.
        picture[i] = static_cast<unsigned char>((i * 2654435761u) >> 24); // noise does not compress
    }
    {
        const DiskLimit full(4096);
        EXPECT_FALSE(pc::writepng((dir / "full.png").string(), picture));
    }

    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<fs::path>{"taken"});
}

} // namespace
