#pragma once
// The few VGA registers the game programs: the CRT controller's start address (index/data ports
// 0x3D4/0x3D5, registers 0x0C high and 0x0D low) and the attribute controller's horizontal panning
// (port 0x3C0, index then data, register 0x13), whose index/data toggle a read of 0x3DA resets.

#include <cstdint>

namespace pc {

struct Vga {
    std::uint8_t crtcindex = 0;
    std::uint8_t crtc[0x19] = {};
    bool attrdata = false; // the next byte on 0x3C0 is data, not an index
    std::uint8_t attrindex = 0;
    std::uint8_t attr[0x15] = {};
};

// What a mode set does to these registers: display start and panning back to 0.
void vgareset(Vga& vga);
void vgaout(Vga& vga, std::uint16_t port, std::uint8_t value);
std::uint8_t vgain(Vga& vga, std::uint16_t port);
// The window byte at which the shown picture begins: 4 x start address + panning / 2, mod 65,536.
std::uint16_t vgastart(const Vga& vga);

} // namespace pc
