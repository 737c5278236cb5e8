/*
 * Turns the messages of network play into bytes and back. An encoder writes a kind byte and then
 * its fields in a fixed order, numbers lowest byte first; a reader takes them in the same order
 * and widths, so the two must change together. The readers of hellos and welcomes use a cursor
 * that remembers a failed read, which lets them read on and judge the result once at the end. A
 * peer's view of the host's first answer is built on the welcome's reader.
 */
#include "hosts/net/protocol.h"

namespace net {

namespace {

// Lowest byte first: 258 in 4 bytes goes out as 2, 1, 0, 0. Bits of `value` above the given width
// are lost.
void put(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// Reads the message from its start on; every read fails once one has run past the end.
class Fields {
public:
    explicit Fields(std::string_view message) : message(message) {}

    // `bytes` may be at most 8, or the shift would pass the width of the value.
    std::uint64_t number(int bytes)
    {
        std::uint64_t value = 0;
        // `at` never passes the end, so this subtraction cannot wrap.
        if (message.size() - at < static_cast<std::size_t>(bytes)) {
            good = false;
            at = message.size();
            return 0;
        }
        for (int i = 0; i < bytes; ++i) {
            // Through unsigned char, since a signed char of 0x80 or more would widen with its
            // upper bits set and spoil the higher bytes.
            value |= std::uint64_t{static_cast<unsigned char>(message[at + i])} << (8 * i);
        }
        at += static_cast<std::size_t>(bytes);
        return value;
    }

    std::string text(std::size_t length)
    {
        if (message.size() - at < length) {
            good = false;
            at = message.size();
            return {};
        }
        std::string value(message.substr(at, length));
        at += length;
        return value;
    }

    // Everything was read well, and nothing is left over.
    bool whole() const { return good && at == message.size(); }
    bool fine() const { return good; }

private:
    std::string_view message;
    std::size_t at = 0;
    bool good = true;
};

bool knownrole(std::uint64_t role)
{
    return role == static_cast<std::uint8_t>(Role::guest) || role == static_cast<std::uint8_t>(Role::watcher);
}

} // namespace

std::string encode(const Hello& hello)
{
    std::string out(1, static_cast<char>(hellokind));
    put(out, hello.version, 4);
    put(out, static_cast<std::uint8_t>(hello.role), 1);
    // Cut to 64 characters, so that the length fits its one byte and readhello() does not turn the
    // message down for it.
    const std::string code = hello.code.substr(0, largestcode);
    put(out, code.size(), 1);
    out += code;
    put(out, hello.stream, 8);
    put(out, hello.offset, 8);
    put(out, hello.seat, 8);
    return out;
}

std::string encode(const Welcome& welcome)
{
    std::string out(1, static_cast<char>(welcomekind));
    put(out, welcome.version, 4);
    put(out, static_cast<std::uint8_t>(welcome.role), 1);
    put(out, welcome.stream, 8);
    put(out, welcome.seat, 8);
    put(out, welcome.offset, 8);
    return out;
}

std::string encodecommand(char command)
{
    return {static_cast<char>(commandkind), command};
}

std::string encodestream(std::string_view bytes)
{
    std::string out(1, static_cast<char>(streamkind));
    out += bytes;
    return out;
}

std::string encodekeepalive()
{
    return std::string(1, static_cast<char>(keepalivekind));
}

std::optional<Hello> readhello(std::string_view message)
{
    Fields fields(message);
    Hello hello;
    if (fields.number(1) != hellokind) {
        return std::nullopt;
    }
    hello.version = static_cast<std::uint32_t>(fields.number(4));
    // A later version may say more: only the version is read of it, for the refusal.
    if (!fields.fine()) {
        return std::nullopt;
    }
    // The other fields keep their defaults here, so a caller has to look at the version before
    // anything else, as Session::hello() does.
    if (hello.version != protocolversion) {
        return hello;
    }
    const std::uint64_t role = fields.number(1);
    const std::uint64_t length = fields.number(1);
    // `length` can be up to 255 here; text() holds it against what is left, and the limit of 64 is
    // applied below.
    hello.code = fields.text(length);
    hello.stream = fields.number(8);
    hello.offset = fields.number(8);
    hello.seat = fields.number(8);
    if (!fields.whole() || !knownrole(role) || length > largestcode) {
        return std::nullopt;
    }
    hello.role = static_cast<Role>(role);
    return hello;
}

std::optional<Welcome> readwelcome(std::string_view message)
{
    Fields fields(message);
    Welcome welcome;
    if (fields.number(1) != welcomekind) {
        return std::nullopt;
    }
    welcome.version = static_cast<std::uint32_t>(fields.number(4));
    const std::uint64_t role = fields.number(1);
    welcome.stream = fields.number(8);
    welcome.seat = fields.number(8);
    welcome.offset = fields.number(8);
    // Unlike a hello, a welcome of another version is not handed on; greet() then reports
    // notawelcome.
    if (!fields.whole() || !knownrole(role) || welcome.version != protocolversion) {
        return std::nullopt;
    }
    welcome.role = static_cast<Role>(role);
    return welcome;
}

Greeting greet(std::string_view message, Role role, std::uint64_t stream, std::uint64_t offset)
{
    Greeting greeting;
    const std::optional<Welcome> welcome = readwelcome(message);
    if (!welcome || welcome->role != role) {
        return greeting;
    }
    greeting.welcome = *welcome;
    // A peer that holds part of a stream must be taken up exactly where it stands. One with 100
    // bytes of stream 7 gets newgame when welcomed to stream 8, and also when welcomed to stream 7
    // at 0.
    if (stream != 0 && (welcome->stream != stream || welcome->offset != offset)) {
        greeting.kind = Greeting::newgame;
    } else if (stream == 0 && welcome->offset != 0) {
        greeting.kind = Greeting::notfromstart;
    } else {
        greeting.kind = Greeting::welcomed;
    }
    return greeting;
}

std::string Greeting::why() const
{
    switch (kind) {
    case welcomed:
        return "";
    case notawelcome:
        return "the host's answer is no welcome of this version of network play";
    case newgame:
        return "the host has left (a new game runs there now)";
    case notfromstart:
        return "the host's welcome does not begin the stream";
    }
    return "";
}

std::optional<char> readcommand(std::string_view message)
{
    // Compared as unsigned, so that a byte of 0xFF counts as 255 and not as a negative number that
    // would pass.
    if (message.size() != 2 || kindof(message) != commandkind || static_cast<unsigned char>(message[1]) > 4) {
        return std::nullopt;
    }
    return message[1];
}

// Session sends several of these texts as its close reasons too, so a change of wording shows on
// both sides.
std::string closemeaning(std::uint16_t code)
{
    switch (code) {
    case closenormal:
        return "the connection was closed";
    case closehostleft:
        return "the host has left";
    case closetoobig:
        return "a message was too long";
    case closewrongcode:
        return "the host refused the code";
    case closewrongversion:
        return "the host speaks another version of network play";
    case closeguesttaken:
        return "another guest already plays player 2";
    case closewatchersfull:
        return "the host has as many watchers as it takes";
    case closegarbage:
        return "the host did not understand a message";
    case closelost:
        return "the host heard nothing for too long";
    case closereplaced:
        return "the same guest joined again elsewhere";
    case closenohello:
        return "no hello came in time";
    case closebusy:
        return "the host is busy with other connections";
    default:
        return "the connection was closed (code " + std::to_string(code) + ")";
    }
}

} // namespace net
