#include "hosts/web/pagejoin.h"

#include <emscripten.h>

#include <utility>
#include <vector>

namespace web {

namespace {

// As the desktop's peers: the host says at least a keepalive a second, so this long without a word
// the connection is lost; a new attempt then every second, for 30 s before the host counts as gone.
// A first join gives up sooner, as the host was never there; a connection not open within the
// handshake's time is given up on.
constexpr double silence = 4000;
constexpr double retryevery = 1000;
constexpr double givingup = 30000;
constexpr double firstgivingup = 5000;
constexpr double handshake = 3000;
// What the browser says of a connection that ended without a closing handshake (or never opened).
constexpr std::uint16_t abnormal = 1006;

// Opens a new connection to the host the page was given, putting any earlier one aside.
EM_JS(void, pagenetopen, (), { Page.netopen(); });
// What the connection heard next: 0 nothing; 1 it opened; 2 a message, its length into info[0]
// (longer than `size`: not copied), info[1] 1 when it was binary; 3 it closed, the code into
// info[0] and the reason into `buffer`.
EM_JS(int, pagenetevent, (char* buffer, int size, int* info), { return Page.netevent(buffer, size, info); });
EM_JS(void, pagenetsend, (const char* bytes, int size), { Page.netsend(bytes, size); });
EM_JS(void, pagenetclose, (int code, const char* reason), { Page.netclose(code, UTF8ToString(reason)); });

std::vector<char>& buffer()
{
    static std::vector<char> bytes(net::largesthostmessage + 1);
    return bytes;
}

bool refusal(std::uint16_t code)
{
    return code == net::closewrongcode || code == net::closewrongversion || code == net::closeguesttaken ||
           code == net::closewatchersfull || code == net::closegarbage || code == net::closereplaced ||
           code == net::closetoobig;
}

} // namespace

PageJoin::PageJoin(net::Role role, std::string code, std::string where)
    : role(role), code(std::move(code)), where(std::move(where))
{}

void PageJoin::start()
{
    attempt();
}

void PageJoin::attempt()
{
    retry = 0;
    connected = true;
    welcomed = false;
    heard = emscripten_get_now();
    pagenetopen();
}

void PageJoin::take(std::string& bytes)
{
    std::vector<char>& space = buffer();
    int info[2] = {0, 0};
    for (int kind = pagenetevent(space.data(), static_cast<int>(space.size()), info); kind != 0 && now != State::ended;
         kind = pagenetevent(space.data(), static_cast<int>(space.size()), info)) {
        if (kind == 1) {
            opened();
        } else if (kind == 2) {
            if (static_cast<std::size_t>(info[0]) > net::largesthostmessage) {
                pagenetclose(net::closetoobig, "too long");
                fail("the host sent a message longer than any of network play's");
            } else {
                received(std::string_view(space.data(), static_cast<std::size_t>(info[0])), info[1] != 0);
            }
        } else if (kind == 3) {
            closed(static_cast<std::uint16_t>(info[0]), space.data());
        }
    }
    const double time = emscripten_get_now();
    if (now != State::ended && connected && time - heard >= (welcomed ? silence : handshake + silence)) {
        // Gone quiet: this connection is given up at once, without waiting for its closing.
        pagenetclose(net::closelost, net::closemeaning(net::closelost).c_str());
        closed(net::closelost,
               welcomed ? "no word from the host for " + std::to_string(static_cast<int>(silence / 1000)) + " s"
                        : "no answer");
    }
    if (now != State::ended && !connected && retry != 0 && time >= retry) {
        attempt();
    }
    bytes += incoming;
    incoming.clear();
}

std::string PageJoin::news()
{
    return std::exchange(note, {});
}

void PageJoin::send(char command)
{
    if (connected && welcomed && now == State::joined) {
        const std::string message = net::encodecommand(command);
        pagenetsend(message.data(), static_cast<int>(message.size()));
    }
}

void PageJoin::leave()
{
    if (connected) {
        pagenetclose(net::closenormal, "the peer left");
        connected = false;
    }
    if (now != State::ended) {
        end(false, "left");
    }
}

void PageJoin::opened()
{
    heard = emscripten_get_now();
    net::Hello hello;
    hello.role = role;
    hello.code = code;
    hello.stream = stream;
    hello.offset = offset;
    hello.seat = seat;
    const std::string message = net::encode(hello);
    pagenetsend(message.data(), static_cast<int>(message.size()));
}

void PageJoin::received(std::string_view message, bool binary)
{
    heard = emscripten_get_now();
    if (!binary) {
        fail("the host sent a message that is none of network play's");
        return;
    }
    if (!welcomed) {
        const net::Greeting greeting = net::greet(message, role, stream, offset);
        if (greeting.kind == net::Greeting::notawelcome) {
            fail(greeting.why());
            return;
        }
        if (greeting.kind != net::Greeting::welcomed) {
            // A new game means that the host's program this page was with has ended.
            pagenetclose(net::closenormal, "");
            connected = false;
            end(greeting.kind == net::Greeting::newgame, greeting.why());
            return;
        }
        stream = greeting.welcome.stream;
        seat = greeting.welcome.seat;
        welcomed = true;
        if (everjoined) {
            note = "joined the host again; the game goes on";
        }
        everjoined = true;
        now = State::joined;
        lost = 0;
        return;
    }
    switch (net::kindof(message)) {
    case net::streamkind:
        incoming.append(message.substr(1));
        offset += message.size() - 1;
        break;
    case net::keepalivekind:
        break;
    default:
        fail("the host sent a message that is none of network play's");
        break;
    }
}

void PageJoin::closed(std::uint16_t code, const std::string& said)
{
    connected = false;
    welcomed = false;
    if (now == State::ended) {
        return;
    }
    if (code == net::closehostleft) {
        end(true, "the host has left");
        return;
    }
    if (refusal(code)) {
        const std::string meaning = net::closemeaning(code);
        end(false, meaning + (said.empty() || said == meaning ? "" : ": " + said));
        return;
    }
    const double time = emscripten_get_now();
    // The browser tells nothing of why a connection could not be made.
    const std::string why = code == abnormal ? "no answer" : said.empty() ? net::closemeaning(code) : said;
    if (lost == 0) {
        lost = time;
        if (everjoined) {
            note = "the connection to the host went (" + why + "); joining again";
        }
    }
    now = State::joining;
    if (time - lost >= (everjoined ? givingup : firstgivingup)) {
        if (everjoined) {
            end(true,
                "the host has left (no answer for " + std::to_string(static_cast<int>((time - lost) / 1000)) + " s)");
        } else {
            end(false, "cannot reach " + where + ": " + why);
        }
        return;
    }
    retry = time + retryevery;
}

void PageJoin::fail(const std::string& what)
{
    if (connected) {
        pagenetclose(net::closegarbage, "not understood");
        connected = false;
    }
    end(false, what);
}

void PageJoin::end(bool hostleft, const std::string& what)
{
    now = State::ended;
    left = hostleft;
    reason = what;
}

} // namespace web
