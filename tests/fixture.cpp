/*
 * Gives a test its own virtual host and scratch directory, and lets it drive time and keys and
 * read back files, video memory and the displayed picture. SetUp attaches the host before it
 * touches the screen or keyboard, then makes a new temporary directory current; TearDown undoes
 * this in reverse. The helpers act on that host or directory, so they work between the two calls.
 */
#include "tests/fixture.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "13h/13h.h"
#include "pc/pc.h"

void PcTest::SetUp()
{
    pc::attach(&host);
    slide = 0;
    setmode(0x13);
    while (pc::keypending()) {
        pc::getch();
    }
    previous = std::filesystem::current_path();
    std::string name = (std::filesystem::temp_directory_path() / "tumblix-test-XXXXXX").string();
    // mkdtemp overwrites the X's of its argument in place, so it gets the string's writable buffer
    // and name then holds the real path.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    directory = name;
    std::filesystem::current_path(directory);
}

void PcTest::TearDown()
{
    // The directory is left before it is removed, and the error_code overload keeps a failed
    // removal from throwing.
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    pc::attach(nullptr);
}

void PcTest::wait(std::uint64_t microseconds)
{
    // The host counts nanoseconds: wait(10) advances it by 10,000.
    host.advance(microseconds * 1000);
}

void PcTest::press(std::uint8_t character, std::uint8_t code)
{
    host.queuekey(character, code);
}

void PcTest::telltalefont()
{
    for (int g = 0; g < glyphs; ++g) {
        for (int column = 0; column < 6; ++column) {
            for (int row = 0; row < 6; ++row) {
                alpha[g][row][column] = static_cast<unsigned char>(g + 6 * row + column + 1);
            }
        }
    }
}

void PcTest::writefile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> PcTest::readfile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool PcTest::exists(const std::string& name)
{
    return std::filesystem::exists(name);
}

std::vector<unsigned char> PcTest::picture()
{
    std::vector<unsigned char> shown(pc::picturesize);
    pc::shown(shown.data());
    return shown;
}

unsigned char PcTest::shownpixel(int x, int y)
{
    return picture()[static_cast<std::size_t>(y) * pc::screenwidth + static_cast<std::size_t>(x)];
}

std::vector<unsigned char> PcTest::window()
{
    std::vector<unsigned char> bytes(pc::windowsize);
    for (unsigned i = 0; i < pc::windowsize; ++i) {
        bytes[i] = pc::peek(i);
    }
    return bytes;
}
