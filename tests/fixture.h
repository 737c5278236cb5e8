#pragma once
// A fresh emulated PC for each test: graphics mode, a black window, the display at rest, no keys
// waiting, a virtual clock, and an empty working directory of its own for the game's files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/headless/virtualhost.h"

class PcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the virtual clock on as if the game had waited.
    void wait(std::uint64_t microseconds);
    void press(std::uint8_t character, std::uint8_t code = 0);

    // A font in which pixel (column, row) of glyph g is g + 6 row + column + 1: every pixel drawn
    // tells which glyph and place it came from, and none is 0.
    static void telltalefont();

    static void writefile(const std::string& name, const std::vector<unsigned char>& bytes);
    static std::vector<unsigned char> readfile(const std::string& name);
    static bool exists(const std::string& name);

    // The picture as shown, and one of its pixels.
    static std::vector<unsigned char> picture();
    static unsigned char shownpixel(int x, int y);
    // The whole 64 KiB window.
    static std::vector<unsigned char> window();

    pc::VirtualHost host{0};

private:
    std::filesystem::path previous;
    std::filesystem::path directory;
};
