/*
 * Shows the picture in an X11 window through xcb and turns the server's events into calls on a
 * Listener. x11presenter() connects and accepts only a root visual with 32-bit pixels, open()
 * makes the window, present() draws the changed rectangles strip by strip through two bands of
 * memory, and pump() hands out keys, size changes and closing. One connection carries it all, so
 * notices that the server has finished with a band arrive among the ordinary events: take() and
 * next() sort them out, and other events met while presenting wait in `queued`. The keyboard's map
 * is read late, after the first picture or at a key, and again after the server reports a changed
 * mapping.
 */
#include "hosts/window/x11presenter.h"

#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// Its header names a field `explicit`, which C++ keeps for itself.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "hosts/icon/icon.h"
#include "hosts/scale/scaler.h"
#include "pc/palette.h"
#include "pc/pc.h"

namespace window {

using scale::Colours;
using scale::Pixels;
using scale::Rect;
using scale::Scaler;

namespace {

// A sixtieth of a second. refresh() gives this figure whatever the display does, since the server
// is not asked for its real rate.
constexpr auto defaultrefresh = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(16'666'667));
// Each of the two bands of shared memory the picture goes through: while the server copies one,
// the next is drawn into the other.
constexpr std::size_t bandbytes = 128 * 1024;
constexpr int iconsize = 64;

// The atoms the window names, interned together at the start.
enum Atom { protocols, deletewindow, netname, utf8, netpid, neticon, netstate, netfullscreen, atoms };
// In the order of the enum above: the same index finds the name, its request in `atomcookies` and
// its answer in `atom`, so a new atom goes into both lists at the same place.
constexpr const char* atomnames[atoms] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",  "UTF8_STRING",
    "_NET_WM_PID",  "_NET_WM_ICON",     "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"};

// Counts the zero bits below the lowest set one: 0x00FF0000 gives 16. An empty mask gives 32,
// where the loop must stop because shifting a 32-bit value that far is undefined.
unsigned shiftof(std::uint32_t mask)
{
    unsigned shift = 0;
    while (shift < 32 && (mask >> shift & 1) == 0) {
        ++shift;
    }
    return shift;
}

// True for eight adjacent bits on a byte boundary: 0x0000FF00 has shift 8 and passes, while 0xF800
// has shift 11 and fails. An empty mask has shift 32, a multiple of 8, so `shift < 32` has to be
// tested before the shift in the last term.
bool bytewide(std::uint32_t mask)
{
    const unsigned shift = shiftof(mask);
    return shift % 8 == 0 && shift < 32 && mask == 0xFFu << shift;
}

// Reverses the four bytes: 0x00112233 becomes 0x33221100.
std::uint32_t swapped(std::uint32_t value)
{
    return (value >> 24) | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | (value << 24);
}

// Shift, Ctrl, the locks, the group and level shifts: keys that type nothing of their own.
bool modifier(xkb_keysym_t sym)
{
    // Num Lock, Scroll Lock and Mode_switch lie outside the two ranges of keysyms, so they are
    // tested one by one.
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
           (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock) || sym == XKB_KEY_Num_Lock ||
           sym == XKB_KEY_Scroll_Lock || sym == XKB_KEY_Mode_switch;
}

// One of the two bands the picture is put through.
struct Band {
    // Either memory mapped for this band alone or the start of `unshared`, which both bands then
    // use together. Null until startbands().
    std::uint32_t* pixels = nullptr;
    xcb_shm_seg_t segment = 0; // 0 without shared memory: the pixels go in the request
    bool busy = false;         // the server has not yet told that it is done with the pixels
};

// Owns the connection for its whole life, while the window may be opened and closed several times
// in between. A `window` of 0 means closed; title(), togglefullscreen() and present() then send
// nothing.
class X11Presenter : public Presenter {
public:
    X11Presenter(xcb_connection_t* connection, const xcb_screen_t* screen, const xcb_visualtype_t& visual,
                 bool otherbyteorder);
    ~X11Presenter() override;

    bool open() override;
    void close() override;
    bool isopen() const override { return window != 0; }
    void title(const std::string& text) override;
    void togglefullscreen() override;
    Clock::duration refresh() override { return defaultrefresh; }
    bool present(const unsigned char* shown, const unsigned char* previous) override;
    void pump(Listener& listener) override;
    int connection() const override { return fd; }
    bool readahead() const override;
    // Never sleeps: present() sends its pixels at once, so spacing the pictures out is left to the
    // caller.
    bool wait(Clock::time_point) override { return true; }
    bool lookischeap() const override { return true; }

private:
    void internatoms();
    void setproperties();
    void startkeyboard();
    void stopkeyboard();
    void startbands();
    void stopbands();
    void putband(Band& band, int x, int y, int width, int height);
    // Waits until the server is done with `band`, keeping the other events that come meanwhile.
    void release(Band& band);
    // Takes what is in xcb's queue, without reading the connection.
    void takequeued() const;
    // The next event for the pump, read off the connection if `read` and none has been; null when
    // there is none.
    xcb_generic_event_t* next(bool read);
    void handle(xcb_generic_event_t* event, Listener& listener);
    void handlekey(const xcb_key_press_event_t& event, bool pressed, Listener& listener);
    bool completion(const xcb_generic_event_t* event) const;
    // Keeps an event for the pump, or takes in the completion it tells.
    void take(xcb_generic_event_t* event) const;

    xcb_connection_t* link;
    // Points into the setup data that xcb keeps with the connection, so it must not be used after
    // xcb_disconnect().
    const xcb_screen_t* screen;
    int fd;
    // An entry stays 0, the protocol's "none", if the server gave no answer for its name.
    std::array<xcb_atom_t, atoms> atom{};
    std::array<xcb_intern_atom_cookie_t, atoms> atomcookies{};
    bool atomsknown = false;
    std::uint8_t shmevents = 0; // the first event of shared memory's; 0 without it
    bool shmfd = false;         // shared memory is handed over as a descriptor
    std::string titletext = "TUMBLIX";
    Colours colours{};
    std::uint32_t black = 0;
    // The root's depth, which the window takes over through XCB_COPY_FROM_PARENT. The server
    // refuses an image put with another depth.
    std::uint8_t depth;
    // Stays 0 until putband() first has to send pixels inside requests and asks for the limit.
    std::uint32_t largestrequest = 0; // in bytes

    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    // The size the server last reported, on which `scaler` is built; the two must change together.
    int width = defaultwidth;
    int height = defaultheight;
    Scaler scaler;
    bool fullscreen = false;
    // Mutable because readahead(), a const method, can take in a completion and so clear a band's
    // `busy`.
    mutable std::array<Band, 2> bands{};
    std::size_t nextband = 0;
    std::vector<std::uint32_t> unshared; // the band's pixels where the server shares no memory

    xkb_context* keyboardcontext = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keystate = nullptr;
    std::int32_t keyboard = -1;
    // Indexed by X keycode. A press of a code already set is a repeat, and the codes still set
    // when the focus goes are reported to the listener.
    std::bitset<256> held;
    // Events read off the connection while presenting, not yet pumped.
    mutable std::deque<xcb_generic_event_t*> queued;
};

// Takes over the connection and sends the questions whose answers internatoms() collects, so that
// their round trips run while the program does other work.
X11Presenter::X11Presenter(xcb_connection_t* connection, const xcb_screen_t* screen, const xcb_visualtype_t& visual,
                           bool otherbyteorder)
    : link(connection), screen(screen), fd(xcb_get_file_descriptor(connection)), depth(screen->root_depth)
{
    const auto pack = [&](int r, int g, int b) {
        // With the masks FF0000, FF00 and FF, the colour 1, 2, 3 becomes 0x00010203, or 0x03020100
        // when the server's byte order is the other one. Swapping here, once per palette entry,
        // spares the drawing any conversion.
        const std::uint32_t value = static_cast<std::uint32_t>(r) << shiftof(visual.red_mask) |
                                    static_cast<std::uint32_t>(g) << shiftof(visual.green_mask) |
                                    static_cast<std::uint32_t>(b) << shiftof(visual.blue_mask);
        return otherbyteorder ? swapped(value) : value;
    };
    for (unsigned index = 0; index < colours.size(); ++index) {
        const pc::Rgb& dac = pc::vgapalette[index];
        colours[index] = pack(pc::dac8(dac[0]), pc::dac8(dac[1]), pc::dac8(dac[2]));
    }
    black = pack(0, 0, 0);
    // Asked now, answered by the time the window opens.
    xcb_prefetch_extension_data(link, &xcb_shm_id);
    // All the requests go out before any reply is read, so the names cost one wait together and
    // not one each. The 0 lets the server create an atom it does not know yet.
    for (int i = 0; i < atoms; ++i) {
        const char* name = atomnames[i];
        atomcookies[i] = xcb_intern_atom(link, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    }
    // xcb only buffers requests; without the flush the server would not start on them until
    // something else sent the buffer.
    xcb_flush(link);
}

X11Presenter::~X11Presenter()
{
    // close() comes first: it may wait for the server to finish with a band, which needs the
    // connection and can add events to `queued`. The loop below then frees those too, and the
    // disconnect comes last.
    close();
    for (xcb_generic_event_t* event : queued) {
        std::free(event);
    }
    stopkeyboard();
    xcb_disconnect(link);
}

void X11Presenter::internatoms()
{
    // A cookie's reply can be fetched only once, so a second open() must not come through here
    // again.
    if (atomsknown) {
        return;
    }
    atomsknown = true;
    for (int i = 0; i < atoms; ++i) {
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(link, atomcookies[i], nullptr)) {
            atom[i] = reply->atom;
            std::free(reply);
        }
    }
    if (const xcb_query_extension_reply_t* shm = xcb_get_extension_data(link, &xcb_shm_id);
        shm != nullptr && shm->present) {
        if (xcb_shm_query_version_reply_t* version =
                xcb_shm_query_version_reply(link, xcb_shm_query_version(link), nullptr)) {
            shmevents = shm->first_event;
            // Passing a descriptor came with version 1.2 of the extension. An older server gets a
            // System V segment in startbands().
            shmfd = version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
            std::free(version);
        }
    }
}

// Makes and maps a window of the default size, whatever size an earlier one had. An open window is
// left as it is and counts as success; a connection already broken gives false.
bool X11Presenter::open()
{
    if (window != 0) {
        return true;
    }
    if (xcb_connection_has_error(link) != 0) {
        std::fprintf(stderr, "tumblix: cannot open the window: the X server has closed the connection\n");
        return false;
    }
    internatoms();
    window = xcb_generate_id(link);
    gc = xcb_generate_id(link);
    width = defaultwidth;
    height = defaultheight;
    scaler = Scaler(width, height);
    // The values must stand in the order of their mask bits, the background before the events.
    // STRUCTURE_NOTIFY brings the size changes and the unmapping that handle() looks for.
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                             XCB_EVENT_MASK_FOCUS_CHANGE};
    // Centres the window; on a screen smaller than the window the difference is negative and the
    // corner goes to 0.
    const int x = std::max(0, (screen->width_in_pixels - width) / 2);
    const int y = std::max(0, (screen->height_in_pixels - height) / 2);
    xcb_create_window(link, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_create_gc(link, gc, window, 0, nullptr);
    // Set before the window is mapped, because a window manager reads them when it first takes the
    // window on.
    setproperties();
    xcb_map_window(link, window);
    xcb_flush(link);
    return true;
}

void X11Presenter::setproperties()
{
    const auto property = [&](xcb_atom_t name, xcb_atom_t type, int format, std::size_t count, const void* data) {
        xcb_change_property(link, XCB_PROP_MODE_REPLACE, window, name, type, static_cast<std::uint8_t>(format),
                            static_cast<std::uint32_t>(count), data);
    };
    // Applies the title last given, which may have been set while there was no window.
    title(titletext);
    // WM_CLASS holds two strings, instance and class, each with its own terminating zero. `sizeof`
    // counts the final one as well: 16 bytes.
    static constexpr char windowclass[] = "tumblix\0TUMBLIX";
    property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof windowclass, windowclass);
    // Asks the window manager to send a message when the user closes the window, which handle()
    // passes on as closed(). Without it the manager would cut the connection instead.
    property(atom[protocols], XCB_ATOM_ATOM, 32, 1, &atom[deletewindow]);
    const auto pid = static_cast<std::uint32_t>(getpid());
    property(atom[netpid], XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Zeroed, with one byte held back from gethostname(), so strlen() finds an end even when the
    // name was cut short.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        property(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, std::strlen(host), host);
    }
    // Input: the window takes the keyboard when the window manager gives it.
    const std::uint32_t hints[9] = {1, 1};
    property(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // The place and size asked for, so that a window manager may keep the window centred.
    constexpr std::uint32_t programposition = 4, programsize = 8;
    const std::uint32_t sizes[18] = {programposition | programsize};
    property(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizes);
    // Width, height, then each pixel as 0xAARRGGBB.
    const std::vector<std::uint8_t> rgba = pc::iconpixels(iconsize);
    std::vector<std::uint32_t> icon = {iconsize, iconsize};
    // Reorders bytes R, G, B, A into one word: 11, 22, 33, FF in hexadecimal become 0xFF112233.
    // The bound leaves out an incomplete pixel at the end.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        icon.push_back(static_cast<std::uint32_t>(rgba[i + 3]) << 24 | static_cast<std::uint32_t>(rgba[i]) << 16 |
                       static_cast<std::uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
    }
    property(atom[neticon], XCB_ATOM_CARDINAL, 32, icon.size(), icon.data());
}

void X11Presenter::title(const std::string& text)
{
    // Kept even without a window, for setproperties() to apply at the next open().
    titletext = text;
    if (window == 0) {
        return;
    }
    xcb_change_property(link, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    // The same text again as UTF-8, the name that newer window managers prefer to WM_NAME.
    xcb_change_property(link, XCB_PROP_MODE_REPLACE, window, atom[netname], atom[utf8], 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    xcb_flush(link);
}

// Leaves the connection and the keyboard's map in place, so that open() can make another window.
// Keys still held are forgotten without telling the listener.
void X11Presenter::close()
{
    if (window == 0) {
        return;
    }
    // Must come before the window goes and the ids are cleared: it waits until the server has
    // finished copying from the bands.
    stopbands();
    xcb_free_gc(link, gc);
    xcb_destroy_window(link, window);
    xcb_flush(link);
    window = 0;
    gc = 0;
    fullscreen = false;
    held.reset();
}

void X11Presenter::togglefullscreen()
{
    if (window == 0) {
        return;
    }
    // Asked of the window manager, which takes it as a change of the window's size.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom[netstate];
    message.data.data32[0] = 2; // toggle
    message.data.data32[1] = atom[netfullscreen];
    message.data.data32[3] = 1; // asked by the program itself
    // Sent to the root window with these masks so that it reaches the window manager. The new size
    // comes back as a configure event, and handle() rebuilds the scaler from that.
    xcb_send_event(link, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(link);
    fullscreen = !fullscreen;
}

// Reads the keymap and the keyboard's state from the server unless they are already there. On
// failure `keystate` stays null, and the next picture or key tries again.
void X11Presenter::startkeyboard()
{
    if (keystate != nullptr) {
        return;
    }
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t event = 0;
    std::uint8_t error = 0;
    if (keyboardcontext == nullptr) {
        // The keymap comes from the server, so the environment's default keyboard names are kept
        // out of it.
        keyboardcontext = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    }
    if (keyboardcontext == nullptr ||
        xkb_x11_setup_xkb_extension(link, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event, &error) == 0) {
        return;
    }
    keyboard = xkb_x11_get_core_keyboard_device_id(link);
    if (keyboard < 0) {
        return;
    }
    keymap = xkb_x11_keymap_new_from_device(keyboardcontext, link, keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap != nullptr) {
        keystate = xkb_x11_state_new_from_device(keymap, link, keyboard);
    }
    // A held key then repeats as presses alone, without a release before each.
    const std::uint32_t autorepeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The reply is fetched only to wait for the change and is then freed; a null one does no harm
    // to free(). Where the server does not support the flag, pump() recognises the repeats itself.
    std::free(xcb_xkb_per_client_flags_reply(
        link,
        xcb_xkb_per_client_flags(link, static_cast<xcb_xkb_device_spec_t>(keyboard), autorepeat, autorepeat, 0, 0, 0),
        nullptr));
}

// Drops the map and the state but keeps the context. The null `keystate` is what makes
// startkeyboard() read them again.
void X11Presenter::stopkeyboard()
{
    if (keystate != nullptr) {
        xkb_state_unref(keystate);
    }
    if (keymap != nullptr) {
        xkb_keymap_unref(keymap);
    }
    keystate = nullptr;
    keymap = nullptr;
}

// Gives both bands memory in one of three ways: a descriptor passed to the server, a System V
// segment, or ordinary memory of the program's own. Both bands end up with the same way, and it
// holds until stopbands().
void X11Presenter::startbands()
{
    if (bands[0].pixels != nullptr) {
        return;
    }
    for (Band& band : bands) {
        void* memory = MAP_FAILED;
        if (shmevents != 0 && shmfd) {
            const int shared = memfd_create("tumblix-band", MFD_CLOEXEC);
            // A new memfd is empty, so it needs its size before the mapping can be written to. If
            // this fails, `memory` stays MAP_FAILED and the descriptor is closed below.
            if (shared >= 0 && ftruncate(shared, bandbytes) == 0) {
                memory = mmap(nullptr, bandbytes, PROT_READ | PROT_WRITE, MAP_SHARED, shared, 0);
            }
            if (memory != MAP_FAILED) {
                band.segment = xcb_generate_id(link);
                // The descriptor goes to the server, and xcb closes it once sent.
                xcb_generic_error_t* failed =
                    xcb_request_check(link, xcb_shm_attach_fd_checked(link, band.segment, shared, 0));
                // Only the mapping is undone here. The descriptor already went to xcb, and closing
                // it again could hit an unrelated file that has since been given the same number.
                if (failed != nullptr) {
                    std::free(failed);
                    munmap(memory, bandbytes);
                    memory = MAP_FAILED;
                    band.segment = 0;
                }
            } else if (shared >= 0) {
                ::close(shared);
            }
        } else if (shmevents != 0) {
            const int id = shmget(IPC_PRIVATE, bandbytes, IPC_CREAT | 0600);
            if (id >= 0) {
                memory = shmat(id, nullptr, 0);
                band.segment = xcb_generate_id(link);
                // The checked request waits for the server's verdict, so the server has attached,
                // or refused, by the time the id is marked for removal below.
                xcb_generic_error_t* failed =
                    memory == reinterpret_cast<void*>(-1)
                        ? nullptr
                        : xcb_request_check(
                              link, xcb_shm_attach_checked(link, band.segment, static_cast<std::uint32_t>(id), 0));
                // Gone once both sides have let go of it, whatever becomes of the program.
                shmctl(id, IPC_RMID, nullptr);
                if (memory == reinterpret_cast<void*>(-1) || failed != nullptr) {
                    std::free(failed);
                    if (memory != reinterpret_cast<void*>(-1)) {
                        shmdt(memory);
                    }
                    memory = MAP_FAILED;
                    band.segment = 0;
                }
            }
        }
        if (memory == MAP_FAILED) {
            // No memory to share with the server (one across the network): the pixels go in the
            // requests, drawn into memory of the program's own.
            shmevents = 0;
            // Also undoes a first band that did succeed when the second one fails. It has to run
            // before the resize, because it empties `unshared`.
            stopbands();
            unshared.resize(bandbytes / 4);
            for (Band& own : bands) {
                // One block can serve both bands: xcb_put_image() has finished with the pixels
                // when it returns, so nothing still reads them when the next strip is drawn.
                own.pixels = unshared.data();
            }
            return;
        }
        band.pixels = static_cast<std::uint32_t*>(memory);
    }
}

// Gives back the bands' memory and leaves them blank, so that startbands() sets them up afresh.
void X11Presenter::stopbands()
{
    for (Band& band : bands) {
        if (band.segment != 0) {
            // The wait comes before detaching and unmapping, so that no copy is under way when the
            // memory goes.
            release(band);
            xcb_shm_detach(link, band.segment);
            // The memory must go back the way it came: `shmfd` chose mmap() or shmat() in
            // startbands() and chooses the matching call here.
            if (shmfd) {
                munmap(band.pixels, bandbytes);
            } else {
                shmdt(band.pixels);
            }
        }
        band = Band{};
    }
    unshared.clear();
    unshared.shrink_to_fit();
}

// Cuts each changed rectangle into strips that fit a band, then draws and sends them in turn.
// Without a window there is nothing to do, and that counts as success.
bool X11Presenter::present(const unsigned char* shown, const unsigned char* previous)
{
    if (window == 0) {
        return true;
    }
    startbands();
    for (const Rect& rect : scaler.changes(shown, previous)) {
        // A band holds 32,768 pixels, so a rectangle 640 wide goes in strips of 51 rows, and one
        // 480 high needs ten of them, the last with 21 rows.
        const int rows = std::max<int>(1, static_cast<int>(bandbytes / 4 / static_cast<std::size_t>(rect.width)));
        for (int top = rect.y; top < rect.y + rect.height; top += rows) {
            const int count = std::min(rows, rect.y + rect.height - top);
            Band& band = bands[nextband];
            nextband = (nextband + 1) % bands.size();
            // The band may still be in use from two strips ago, or from the picture before.
            // Drawing into it sooner would change pixels the server is still copying.
            release(band);
            // Rows are packed to the strip's own width, with no gap between them; putband() tells
            // the server the same width.
            scaler.render(Rect{rect.x, top, rect.width, count}, shown, colours, black,
                          Pixels{band.pixels, rect.width * 4});
            putband(band, rect.x, top, rect.width, count);
        }
    }
    xcb_flush(link);
    // The keyboard's map is read once the first picture is up, not before it.
    startkeyboard();
    return true;
}

void X11Presenter::putband(Band& band, int x, int y, int bandwidth, int rows)
{
    const auto w = static_cast<std::uint16_t>(bandwidth);
    if (band.segment != 0) {
        // Only the segment's id and the geometry travel; the server reads the pixels itself. The 1
        // asks for a completion event, without which release() would wait for ever on a busy band.
        xcb_shm_put_image(link, window, gc, w, static_cast<std::uint16_t>(rows), 0, 0, w,
                          static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, band.segment, 0);
        band.busy = true;
        return;
    }
    // As many rows to a request as the server takes.
    if (largestrequest == 0) {
        // xcb gives the limit in units of four bytes.
        largestrequest = xcb_get_maximum_request_length(link) * 4u;
    }
    const std::size_t rowbytes = static_cast<std::size_t>(bandwidth) * 4;
    // 64 bytes are set aside for the request's header. With a limit of 262,140 bytes and rows of
    // 2,560, that allows 102 rows a request, so a strip of 51 goes in one.
    const int perrequest = std::max<int>(1, static_cast<int>((largestrequest - 64) / rowbytes));
    for (int row = 0; row < rows; row += perrequest) {
        const int count = std::min(perrequest, rows - row);
        xcb_put_image(link, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, w, static_cast<std::uint16_t>(count),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + row), 0, depth,
                      static_cast<std::uint32_t>(rowbytes * static_cast<std::size_t>(count)),
                      reinterpret_cast<const std::uint8_t*>(band.pixels) + rowbytes * static_cast<std::size_t>(row));
    }
}

bool X11Presenter::completion(const xcb_generic_event_t* event) const
{
    // The top bit only marks an event that another client sent, so it is masked off before the
    // type is compared. The first test keeps other events from matching when there is no shared
    // memory.
    return shmevents != 0 && (event->response_type & 0x7F) == shmevents + XCB_SHM_COMPLETION;
}

// Takes ownership of the event: a completion is freed here, and anything else waits in `queued`
// until next() gives it out.
void X11Presenter::take(xcb_generic_event_t* event) const
{
    if (completion(event)) {
        const xcb_shm_seg_t segment = reinterpret_cast<xcb_shm_completion_event_t*>(event)->shmseg;
        for (Band& band : bands) {
            if (band.segment == segment) {
                band.busy = false;
            }
        }
        std::free(event);
    } else {
        queued.push_back(event);
    }
}

void X11Presenter::release(Band& band)
{
    if (!band.busy) {
        return;
    }
    // The completion may already have been read along with other events; waiting without looking
    // there first could block for nothing.
    takequeued();
    // The server cannot finish a copy whose request still sits in xcb's buffer, and
    // xcb_wait_for_event() does not send it.
    xcb_flush(link);
    while (band.busy) {
        xcb_generic_event_t* event = xcb_wait_for_event(link);
        if (event == nullptr) {
            band.busy = false; // the connection is gone; the pump finds that out
            break;
        }
        take(event);
    }
}

void X11Presenter::takequeued() const
{
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(link)) {
        take(event);
    }
}

// Events that xcb has already read no longer make the connection readable, so a sleep on its
// descriptor would miss them. This tells the caller that some are waiting.
bool X11Presenter::readahead() const
{
    takequeued();
    return !queued.empty();
}

// Kept events go out before newer ones, which preserves the order they came in. Completions met on
// the way are taken in and not returned. The caller owns the event it gets.
xcb_generic_event_t* X11Presenter::next(bool read)
{
    for (;;) {
        if (!queued.empty()) {
            xcb_generic_event_t* event = queued.front();
            queued.pop_front();
            return event;
        }
        xcb_generic_event_t* event = read ? xcb_poll_for_event(link) : xcb_poll_for_queued_event(link);
        if (event == nullptr || !completion(event)) {
            return event;
        }
        take(event);
    }
}

void X11Presenter::pump(Listener& listener)
{
    while (xcb_generic_event_t* event = next(true)) {
        // A server that cannot leave out the releases of a held key sends each repeat as a release
        // and a press at the same moment: the key is still held.
        if ((event->response_type & 0x7F) == XCB_KEY_RELEASE) {
            // Looks only at what has already arrived, without reading the connection again.
            xcb_generic_event_t* after = next(false);
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(after);
            // For example, a release and a press of code 38, both at time 5000, are one repeat.
            // The release is dropped, `held` stays set for 38, and the press is then reported with
            // `repeat` true.
            const bool repeat = after != nullptr && (after->response_type & 0x7F) == XCB_KEY_PRESS &&
                                press->detail == release->detail && press->time == release->time;
            if (after != nullptr) {
                // Back to the front, so that the next round handles it in its proper place,
                // whether or not it was a repeat.
                queued.push_front(after);
            }
            if (repeat) {
                std::free(event);
                continue;
            }
        }
        handle(event, listener);
        std::free(event);
    }
    if (xcb_connection_has_error(link) != 0 && window != 0) {
        std::fprintf(stderr, "tumblix: the X server has closed the connection\n");
        // Cleared before the listener hears of it, so the loss is reported once and later calls to
        // present() find no window.
        window = 0;
        listener.closed();
    }
}

void X11Presenter::handle(xcb_generic_event_t* event, Listener& listener)
{
    switch (event->response_type & 0x7F) {
    case XCB_KEY_PRESS:
        handlekey(*reinterpret_cast<xcb_key_press_event_t*>(event), true, listener);
        break;
    case XCB_KEY_RELEASE:
        handlekey(*reinterpret_cast<xcb_key_press_event_t*>(event), false, listener);
        break;
    case XCB_EXPOSE:
        // `count` is the number of expose events still to follow, so a group of them asks for one
        // redraw, at its last.
        if (reinterpret_cast<xcb_expose_event_t*>(event)->count == 0) {
            listener.exposed();
        }
        break;
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = *reinterpret_cast<xcb_configure_notify_event_t*>(event);
        // A window that only moved also gets this event; it needs no new scaler and no redraw. The
        // id is compared because an event may still be waiting for a window closed earlier.
        if (configure.window == window && (configure.width != width || configure.height != height)) {
            width = configure.width;
            height = configure.height;
            scaler = Scaler(width, height);
            listener.exposed();
        }
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& message = *reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message.type == atom[protocols] && message.format == 32 && message.data.data32[0] == atom[deletewindow]) {
            listener.closed();
        }
        break;
    }
    case XCB_MAPPING_NOTIFY:
        // A new order of the mouse buttons does not touch the keymap.
        if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER &&
            keystate != nullptr) {
            stopkeyboard(); // read again with the next key
        }
        break;
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window) {
            listener.hidden();
        }
        break;
    case XCB_FOCUS_OUT:
        // Keys let go of elsewhere are never told here.
        for (unsigned code = 0; code < held.size(); ++code) {
            // The listener is told of each key still down, so that none stays stuck there. Without
            // a keymap the keys cannot be named, and the set is only cleared.
            if (held[code] && keystate != nullptr) {
                KeyEvent key;
                const xkb_keysym_t sym = xkb_state_key_get_one_sym(keystate, code);
                key.key = x11key(sym);
                key.physical = static_cast<int>(code);
                key.modifier = modifier(sym);
                listener.key(key);
            }
        }
        held.reset();
        break;
    default:
        break;
    }
}

// Handles presses and releases alike. Without a keymap the key is dropped altogether, and `held`
// is not changed.
void X11Presenter::handlekey(const xcb_key_press_event_t& event, bool pressed, Listener& listener)
{
    startkeyboard();
    if (keystate == nullptr) {
        return;
    }
    // The modifiers and the group as they were when the key went, from the event itself.
    const xkb_mod_mask_t mods = event.state & 0xFF;
    // The low eight bits of the state are the modifiers and bits 13 and 14 the group: 0x2001 means
    // Shift with group 1. Using the event's own state keeps the result right even when the key is
    // handled late.
    xkb_state_update_mask(keystate, mods, 0, 0, 0, 0, (event.state >> 13) & 3);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(keystate, event.detail);
    KeyEvent key;
    key.key = x11key(sym);
    // The keycode, which stays the same when Shift or the group changes between press and release,
    // while `key` may then differ.
    key.physical = event.detail;
    key.pressed = pressed;
    // Has to read `held` before it is updated below; otherwise the first press would already look
    // like a repeat.
    key.repeat = pressed && held[event.detail];
    key.alt = (event.state & XCB_MOD_MASK_1) != 0;
    key.modifier = modifier(sym);
    held[event.detail] = pressed;
    // The key goes out before its text, since the listener decides from the last key pressed
    // whether the text is wanted.
    listener.key(key);
    if (!pressed) {
        return;
    }
    char text[8] = {};
    // Only a single printable ASCII character counts as text. An accented letter takes two bytes
    // in UTF-8 and is left out, and so are control characters such as Enter's 13.
    if (xkb_state_key_get_utf8(keystate, event.detail, text, sizeof text) == 1 && text[0] >= 32 && text[0] <= 126) {
        listener.text(text[0]);
    }
}

} // namespace

// Names the keys that have a Key of their own, with the keypad's arrows and editing keys the same
// as the main ones. Letters, digits and the keypad's numbers under Num Lock give Key::none and
// matter through their text.
Key x11key(std::uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return Key::enter;
    case XKB_KEY_Escape:
        return Key::escape;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: // Shift+Tab
        return Key::tab;
    case XKB_KEY_BackSpace:
        return Key::backspace;
    case XKB_KEY_space:
        return Key::space;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up:
        return Key::up;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
        return Key::down;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
        return Key::left;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
        return Key::right;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
        return Key::home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
        return Key::end;
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior:
        return Key::pageup;
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next:
        return Key::pagedown;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert:
        return Key::insert;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete:
        return Key::del;
    case XKB_KEY_Print:
        return Key::printscreen;
    case XKB_KEY_Pause:
        return Key::pause;
    default:
        break;
    }
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12) {
        // Relies on f1 to f12 being consecutive in Key, as their keysyms are: F5 is four past F1
        // in both.
        return static_cast<Key>(static_cast<int>(Key::f1) + static_cast<int>(keysym - XKB_KEY_F1));
    }
    return Key::none;
}

// Connects to the server named in DISPLAY and checks that its screen suits the drawing code.
// Otherwise it returns null with the reason in `error`, having closed any connection it made.
std::unique_ptr<Presenter> x11presenter(std::string& error)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        error = "X11: no display named in DISPLAY";
        return nullptr;
    }
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    // xcb_connect() returns an object even when it fails, so the error has to be asked for, and
    // the object still has to go through xcb_disconnect().
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        error = std::string("X11: cannot connect to ") + display;
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // `number` is the screen given in the display's name: ":0.1" gives 1, one step past the first.
    for (int i = 0; i < number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_screen_t* screen = screens.data;
    const xcb_visualtype_t* visual = nullptr;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0 && visual == nullptr;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                visual = visuals.data;
                break;
            }
        }
    }
    int bitsperpixel = 0;
    // Depth and storage differ: a screen of depth 24 commonly keeps each pixel in 32 bits, and it
    // is the storage that has to match the drawing's 32-bit words.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth) {
            bitsperpixel = formats.data->bits_per_pixel;
        }
    }
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bitsperpixel != 32 ||
        !bytewide(visual->red_mask) || !bytewide(visual->green_mask) || !bytewide(visual->blue_mask)) {
        xcb_disconnect(connection);
        error = "X11: the screen is not one of 32-bit pixels with a byte for each colour";
        return nullptr;
    }
    const std::uint16_t probe = 1;
    // The first byte of a 16-bit 1 is 1 only where the low byte is stored first.
    const bool littleendian = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
    const bool otherbyteorder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleendian;
    // From here the presenter owns the connection and closes it in its destructor.
    return std::make_unique<X11Presenter>(connection, screen, *visual, otherbyteorder);
}

} // namespace window
