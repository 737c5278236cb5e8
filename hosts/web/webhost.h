#pragma once
// The host of the game in a web page: real time from the browser, keys from the page's keydown
// events, and the picture put into the page's canvas when it changed, at most once per animation
// frame. Every wait of the game is a sleep of the page (the program is built with Asyncify), so
// nothing runs between the game's passes and the page idles while the game waits for a key.

#include <array>
#include <cstdint>

#include "hosts/web/picture.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace web {

class WebHost : public pc::Host {
public:
    WebHost();

    std::uint64_t now() override;
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int mode) override;
    void drawing() override;
    void displaymoved() override;

private:
    // Moves the keys the page has seen into the key buffer; a full buffer loses them, as the PC did.
    void takekeys();
    bool presentpending();
    // Presents if something is pending and the page is ready for another picture.
    void presentifdue();
    // Presents whatever is pending, waiting for the next animation frame first.
    void presentnow();
    void present();

    double started;           // the page's clock at the start, in milliseconds
    std::uint64_t startofday; // nanoseconds since local midnight at `started`
    bool graphics = false;
    std::uint64_t checkedchanges = 0; // the count of changes when the picture was last compared
    bool pending = false;             // the picture then differed from what the canvas shows
    std::array<unsigned char, pc::picturesize> shownpicture{};
    Frame frame;
};

} // namespace web
