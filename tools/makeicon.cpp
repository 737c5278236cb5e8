// makeicon: writes the game's icon as a PNG of the size given, for the desktop.
//
//   makeicon SIZE FILE.PNG

#include <cstdio>
#include <cstdlib>

#include "hosts/files/png.h"
#include "hosts/icon/icon.h"

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: makeicon SIZE FILE.PNG (SIZE 1 to 1024)\n");
        return 2;
    }
    if (!pc::writergbapng(argv[2], size, pc::iconpixels(size).data())) {
        std::fprintf(stderr, "makeicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
