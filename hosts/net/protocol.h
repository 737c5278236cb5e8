#pragma once
// The messages of network play, as docs/network.md describes them byte by byte. Every message is
// one binary WebSocket message whose first byte says its kind. A peer says hello and then, if it
// is the guest, sends commands; the host answers with a welcome and then the stream, which is a
// replay file sent as it is written. A host refuses or drops a peer by closing the connection with
// one of the codes below and a reason in words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

inline constexpr std::uint32_t protocolversion = 1;
inline constexpr std::uint16_t defaultport = 7345;

// The longest message a peer may send (a hello with the longest code), and a host.
inline constexpr std::size_t largestpeermessage = 256;
inline constexpr std::size_t largesthostmessage = 2u << 20;
// A code in a hello is at most this long, as typed.
inline constexpr std::size_t largestcode = 64;

enum class Role : std::uint8_t { guest = 1, watcher = 2 };

enum Kind : std::uint8_t {
    hellokind = 0x01,
    commandkind = 0x02,
    welcomekind = 0x81,
    streamkind = 0x82,
    keepalivekind = 0x83,
};

// How a host closes a connection, and what it means to the peer.
enum Close : std::uint16_t {
    closenormal = 1000,   // the peer left
    closehostleft = 1001, // the host's program is ending: the host has left
    closetoobig = 1009,   // a message longer than the limit
    closewrongcode = 4001,
    closewrongversion = 4002,
    closeguesttaken = 4003, // another guest plays player 2
    closewatchersfull = 4004,
    closegarbage = 4005,  // a message that is none of the kinds, or malformed
    closelost = 4006,     // no answer for too long: gone, or not reading
    closereplaced = 4007, // the same guest joined again on a new connection
    closenohello = 4008,  // no hello in time
    closebusy = 4009,     // too many connections that have not said hello
};

struct Hello {
    std::uint32_t version = protocolversion;
    Role role = Role::watcher;
    std::string code;
    // A peer that held the stream before (after a lost connection) says which stream, how many of
    // its bytes it has, and, as the guest, the seat it was given; all 0 for a new peer.
    std::uint64_t stream = 0;
    std::uint64_t offset = 0;
    std::uint64_t seat = 0;
};

struct Welcome {
    std::uint32_t version = protocolversion;
    Role role = Role::watcher;
    std::uint64_t stream = 0;
    std::uint64_t seat = 0;   // the guest's, to join again with; 0 for a watcher
    std::uint64_t offset = 0; // where in the stream the stream messages that follow begin
};

std::string encode(const Hello& hello);
std::string encode(const Welcome& welcome);
std::string encodecommand(char command);
// A stream message: `bytes` of the stream as they follow on.
std::string encodestream(std::string_view bytes);
std::string encodekeepalive();

// Readers of what the other side sent; nothing when the bytes are not that message, whole and
// well formed (a version this program does not speak still reads, for the refusal to name it).
std::optional<Hello> readhello(std::string_view message);
std::optional<Welcome> readwelcome(std::string_view message);
// A command, 0 to 4 (left, right, turn, lower, drop).
std::optional<char> readcommand(std::string_view message);

// A peer's reading of the host's first answer, by the stream and offset the peer holds (stream 0
// for a peer new to the game).
struct Greeting {
    enum Kind {
        welcomed,     // to the stream where the peer stands
        notawelcome,  // not a welcome of this version, or not to the peer's role
        newgame,      // to another stream: the game the peer was in is over
        notfromstart, // a new peer not given the stream from its start
    };
    Kind kind = notawelcome;
    Welcome welcome; // when welcomed
    // What went wrong, as the peer says it; empty when welcomed.
    std::string why() const;
};
Greeting greet(std::string_view message, Role role, std::uint64_t stream, std::uint64_t offset);

// The kind of a message; 0 for an empty one.
inline std::uint8_t kindof(std::string_view message)
{
    return message.empty() ? 0 : static_cast<std::uint8_t>(message[0]);
}

// What a close code means, in words, as a peer says it; the reason sent with it may add to it.
std::string closemeaning(std::uint16_t code);

} // namespace net
