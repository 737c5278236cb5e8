// How long a program takes from exec to its first picture, on the current X display.
//
// Starts the program, waits for its first top-level window to be mapped, then reads a band of the
// window back again and again (about once a millisecond) for `settle` seconds. Prints, in milliseconds after the
// exec: the window mapped, the first picture that is not all black, and the first picture equal to
// the last one read (the program's final picture, for one that fades or builds its screen in), each
// as the moment the read that saw it ended.
// Then ends the program with SIGTERM. The program's own output goes to /dev/null, so that this
// one line is all there is on standard output.
//
// Usage: firstpicture [--settle SECONDS] PROGRAM [ARGUMENT...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Reads a band across a window, from 40 % to 45 % of its height, through shared memory: reading
// the whole window takes the X server milliseconds, which would delay the very program timed.
class Grabber {
public:
    Grabber(Display* display, Window window) : display(display), window(window) {}
    ~Grabber() { release(); }

    // The window's pixels, empty if it cannot be read (not yet viewable).
    std::string grab()
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
            return {};
        }
        const int top = attributes.height * 40 / 100;
        const int height = std::max(1, attributes.height * 5 / 100);
        if (image == nullptr || image->width != attributes.width || image->height != height) {
            release();
            image =
                XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                                &segment, static_cast<unsigned>(attributes.width), static_cast<unsigned>(height));
            if (image == nullptr) {
                return {};
            }
            segment.shmid =
                shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
            segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
            segment.readOnly = False;
            XShmAttach(display, &segment);
            shmctl(segment.shmid, IPC_RMID, nullptr); // gone once both sides have let go
        }
        if (!XShmGetImage(display, window, image, 0, top, AllPlanes)) {
            return {};
        }
        return std::string(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
    }

private:
    void release()
    {
        if (image != nullptr) {
            XShmDetach(display, &segment);
            XDestroyImage(image);
            shmdt(segment.shmaddr);
            image = nullptr;
        }
    }

    Display* display;
    Window window;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
};

bool allblack(const std::string& pixels)
{
    // 32-bit pixels with an unused top byte that a server may fill.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) {
            return false;
        }
    }
    return true;
}

int errorhandler(Display*, XErrorEvent*)
{
    return 0; // a window that goes away while read is no reason to stop
}

} // namespace

int main(int argc, char** argv)
{
    double settle = 2.0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
        settle = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: firstpicture [--settle SECONDS] PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "firstpicture: no X display\n");
        return 1;
    }
    XSetErrorHandler(errorhandler);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        if (nothing >= 0) {
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
        }
        execvp(argv[first], argv + first);
        _exit(127);
    }

    Window window = 0;
    Clock::time_point mapped{};
    while (window == 0 && Clock::now() - start < std::chrono::seconds(10)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && window == 0) {
                window = event.xmap.window;
                mapped = Clock::now();
            }
        }
        if (window == 0) {
            usleep(200);
        }
    }
    if (window == 0) {
        std::fprintf(stderr, "firstpicture: no window appeared\n");
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }

    struct Frame {
        Clock::time_point at;
        std::string pixels;
    };
    std::vector<Frame> frames;
    auto grabber = std::make_unique<Grabber>(display, window);
    const auto end = mapped + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settle));
    while (Clock::now() < end) {
        std::string pixels = grabber->grab();
        const auto at = Clock::now();
        if (!pixels.empty() && (frames.empty() || frames.back().pixels != pixels)) {
            frames.push_back(Frame{at, std::move(pixels)});
        }
        usleep(1000);
    }
    grabber.reset();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);

    double firstshown = -1;
    for (const Frame& frame : frames) {
        if (!allblack(frame.pixels)) {
            firstshown = milliseconds(frame.at - start);
            break;
        }
    }
    double finalshown = -1;
    for (const Frame& frame : frames) {
        if (!frames.empty() && frame.pixels == frames.back().pixels) {
            finalshown = milliseconds(frame.at - start);
            break;
        }
    }
    XCloseDisplay(display);
    std::printf("mapped %.1f ms, first picture %.1f ms, final picture %.1f ms\n", milliseconds(mapped - start),
                firstshown, finalshown);
    return 0;
}
