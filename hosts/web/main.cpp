// The game in a web page. The page loads the game's folder from the browser's storage before this
// starts (page.js), and saves it whenever the game has written a file.

#include "game/main.h"
#include "hosts/web/webhost.h"
#include "pc/pc.h"

namespace {

// As in the window: the transition's 130,000 pixels are shown in steps of this many, one step an
// animation frame, about half a second in all.
constexpr unsigned pixelsperpresent = 4400;

web::WebHost host; // two pictures' worth of bytes, kept off the stack

} // namespace

int main()
{
    pc::attach(&host);
    pc::pacedrawing(pixelsperpresent);
    const int status = gamemain();
    pc::pacedrawing(0);
    pc::attach(nullptr);
    return status;
}
