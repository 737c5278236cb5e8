/*
 * Stores the bytes written to the ports and works out from them where the picture starts. An index
 * write chooses the register that the next data write fills; attrdata tells the two apart on
 * 0x3C0.
 */
#include "pc/vga.h"

namespace pc {

void vgareset(Vga& vga)
{
    vga = Vga{};
}

void vgaout(Vga& vga, std::uint16_t port, std::uint8_t value)
{
    switch (port) {
    case 0x3D4:
        vga.crtcindex = value;
        break;
    case 0x3D5:
        if (vga.crtcindex < sizeof vga.crtc) {
            vga.crtc[vga.crtcindex] = value;
        }
        break;
    case 0x3C0:
        if (!vga.attrdata) {
            vga.attrindex = value;
        } else if ((vga.attrindex & 0x1F) < sizeof vga.attr) {
            vga.attr[vga.attrindex & 0x1F] = value;
        }
        vga.attrdata = !vga.attrdata;
        break;
    default:
        break;
    }
}

std::uint8_t vgain(Vga& vga, std::uint16_t port)
{
    switch (port) {
    case 0x3DA:
        vga.attrdata = false;
        return 0;
    case 0x3D4:
        return vga.crtcindex;
    case 0x3D5:
        return vga.crtcindex < sizeof vga.crtc ? vga.crtc[vga.crtcindex] : 0xFF;
    default:
        return 0xFF;
    }
}

std::uint16_t vgastart(const Vga& vga)
{
    const unsigned address = vga.crtc[0x0C] << 8 | vga.crtc[0x0D];
    const unsigned panning = (vga.attr[0x13] >> 1) & 3;
    // The cast wraps at the window's end: address 0x4000 with panning register 2 gives 65,537, so
    // 1.
    return static_cast<std::uint16_t>(4 * address + panning);
}

} // namespace pc
