// webicon: the game's icon for the page (its favicon and its app icons), as the raw red, green,
// blue and alpha bytes of SIZE x SIZE pixels; makesite.js wraps them as PNG. Run under node by the
// browser's build, which has no PNG library of its own.
//
//   webicon SIZE FILE.RGBA

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hosts/icon/icon.h"

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: webicon SIZE FILE.RGBA (SIZE 1 to 1024)\n");
        return 2;
    }
    const std::vector<std::uint8_t> pixels = pc::iconpixels(size);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "webicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
