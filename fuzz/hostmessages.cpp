// What peers send a host: the input is a run of connections opening, messages, closings and time
// passing, handed to the host's session. Whatever comes, only a welcomed guest's commands reach
// the game, no faster than a keyboard types; there is one guest at most and no more watchers than
// allowed; every peer is sent the stream as it is, from where its welcome says; every refusal is
// one line and one of the protocol's codes.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "fuzz/fresh.h"
#include "hosts/net/protocol.h"
#include "hosts/net/session.h"

namespace {

using net::Link;

const std::set<std::uint16_t> codes = {net::closehostleft,    net::closewrongcode, net::closewrongversion,
                                       net::closeguesttaken,  net::closewatchersfull, net::closegarbage,
                                       net::closelost,        net::closereplaced,  net::closenohello,
                                       net::closebusy};

class Wire : public net::Wire {
public:
    void send(Link link, const std::string& message) override
    {
        require(!closed.count(link), "a message after the close");
        if (net::kindof(message) == net::welcomekind) {
            const auto welcome = net::readwelcome(message);
            require(welcome.has_value(), "a welcome that does not read");
            require(!offsets.count(link), "two welcomes");
            offsets[link] = welcome->offset;
            roles[link] = welcome->role;
        } else if (net::kindof(message) == net::streamkind) {
            require(offsets.count(link) > 0, "the stream before the welcome");
            streams[link] += message.substr(1);
        }
        held[link] += message.size();
    }
    std::size_t buffered(Link link) override { return held[link] % (net::Session::window * 2); }
    void close(Link link, std::uint16_t code, const std::string& reason) override
    {
        require(codes.count(code) > 0, "a close code of no meaning");
        require(reason.find('\n') == std::string::npos, "a reason of more than one line");
        closed.insert(link);
    }
    void ping(Link) override {}

    std::map<Link, std::uint64_t> offsets;
    std::map<Link, net::Role> roles;
    std::map<Link, std::string> streams;
    std::map<Link, std::size_t> held;
    std::set<Link> closed;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    Wire wire;
    net::Exchange exchange;
    net::Session session(wire, exchange,
                         {"baba-dede-fifi-gogo", 3, 42, [](const std::string& line) {
                              require(!line.empty() && line.find('\n') == std::string::npos, "a line that is not one");
                          }});
    std::string history;
    std::set<Link> open;
    auto now = net::Clock::time_point() + std::chrono::hours(1);
    const auto start = now;
    std::size_t commands = 0;
    Link next = 1;
    while (!input.empty()) {
        const std::uint8_t op = input.byte();
        const Link link = 1 + input.byte() % (next + 1);
        switch (op % 7) {
        case 0:
            session.opened(next, "10.0.0.1", now);
            open.insert(next++);
            break;
        case 1:
        case 2:
            if (open.count(link)) {
                session.received(link, input.bytes(input.byte()), op % 7 == 1, now);
            }
            break;
        case 3:
            if (open.count(link)) {
                session.closed(link, static_cast<std::uint16_t>(input.byte() | input.byte() << 8), "");
                open.erase(link);
            }
            break;
        case 4:
            now += std::chrono::milliseconds(100 * (1 + input.byte()));
            session.tick(now);
            break;
        case 5: {
            const std::string bytes = input.bytes(input.byte());
            history += bytes;
            session.publish(bytes, now);
            break;
        }
        case 6: {
            // A hello that reads, now and then, so that the session gets past the door.
            net::Hello hello;
            hello.role = input.byte() % 2 == 0 ? net::Role::guest : net::Role::watcher;
            hello.code = input.byte() % 4 == 0 ? "baba-dede-fifi-goga" : "BABA DEDE FIFI GOGO";
            hello.stream = input.byte() % 2 == 0 ? 42 : 0;
            hello.offset = input.byte();
            if (open.count(link)) {
                session.received(link, net::encode(hello), true, now);
            }
            break;
        }
        }
        for (const char command : exchange.takecommands()) {
            require(command >= 0 && command <= 4, "a command that is none");
            ++commands;
        }
        const double seconds = std::chrono::duration<double>(now - start).count();
        // Each guest may have its burst; the one link at a time after that, its pace.
        require(commands <= static_cast<std::size_t>(net::Session::burst * static_cast<double>(next) +
                                                    seconds * net::Session::persecond + 1),
                "more commands than a keyboard types");
        std::size_t guests = 0;
        std::size_t watchers = 0;
        for (const auto& [welcomed, role] : wire.roles) {
            if (open.count(welcomed) && !wire.closed.count(welcomed)) {
                (role == net::Role::guest ? guests : watchers) += 1;
            }
        }
        require(guests <= 1, "two guests");
        require(watchers <= 3, "more watchers than allowed");
    }
    for (const auto& [link, stream] : wire.streams) {
        const std::uint64_t offset = wire.offsets[link];
        require(offset <= history.size() && history.compare(offset, stream.size(), stream) == 0,
                "a stream that is not the host's");
    }
    return 0;
}
