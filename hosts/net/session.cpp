/*
 * Runs the host's end of each connection as a small state machine. A peer begins as waiting, its
 * first message makes it the guest or a watcher or gets it refused, and it stays in the map until
 * closed() is called for its link. Published bytes are kept whole in `history`, and feed() moves
 * each peer's offset along it, at once for a guest that has everything and from tick() for the
 * rest. The guest's accepted commands and changes in who is there pass to the game through
 * Exchange, which has its own lock; Session has none, so its calls must not overlap.
 */
#include "hosts/net/session.h"

#include <algorithm>
#include <random>
#include <utility>

#include "hosts/net/joincode.h"

namespace net {

// --- Exchange

void Exchange::setwake(std::function<void()> call)
{
    std::lock_guard lock(mutex);
    wake = std::move(call);
}

void Exchange::command(char command)
{
    std::function<void()> call;
    {
        std::lock_guard lock(mutex);
        commands.push_back(command);
        // Copied under the lock but called after it is released, so that a callback may use this
        // Exchange itself without locking the mutex twice.
        call = wake;
    }
    if (call) {
        call();
    }
}

void Exchange::present(const Presence& presence)
{
    std::function<void()> call;
    {
        std::lock_guard lock(mutex);
        // An unchanged presence wakes no one, which lets tell() be called after any event without
        // checking first.
        if (presence == now) {
            return;
        }
        now = presence;
        changed = true;
        call = wake;
    }
    if (call) {
        call();
    }
}

std::deque<char> Exchange::takecommands()
{
    std::lock_guard lock(mutex);
    return std::exchange(commands, {});
}

Presence Exchange::presence(bool& news)
{
    std::lock_guard lock(mutex);
    // Several changes between two calls show as one, with the latest state.
    news = std::exchange(changed, false);
    return now;
}

// --- Session

std::uint64_t randomnumber()
{
    std::random_device random;
    std::uint64_t value = 0;
    // 0 is drawn again because it stands for "none", both for a stream and for a seat.
    while (value == 0) {
        value = std::uint64_t{random()} << 32 | random();
    }
    return value;
}

Session::Session(Wire& wire, Exchange& exchange, SessionOptions options)
    : wire(wire), exchange(exchange), options(std::move(options))
{
    // The parameter of the same name has been moved from by now; `this->` reaches the member.
    if (this->options.stream == 0) {
        this->options.stream = randomnumber();
    }
    if (!this->options.say) {
        this->options.say = [](const std::string&) {};
    }
}

// The role comes from the state, so the text has to be made before refuse() or drop() changes it.
std::string Session::who(const Peer& peer) const
{
    const char* role = peer.state == State::guest ? "the guest" : peer.state == State::watcher ? "a watcher" : "a peer";
    return std::string(role) + " at " + peer.from;
}

void Session::opened(Link link, const std::string& from, Clock::time_point now)
{
    std::size_t waiting = 0;
    for (const auto& [other, peer] : peers) {
        // Refused peers count as well, since they hold a connection until it closes. The new one
        // is not in the map yet: with 15 here it may stay, with 16 it is refused.
        waiting += peer.state == State::waiting || peer.state == State::refused ? 1 : 0;
    }
    // With no one connected next() asks for no tick, so `turn` may lie long past; it starts afresh
    // with the first peer.
    if (peers.empty()) {
        turn = now + watcherevery;
    }
    Peer& peer = peers[link];
    peer.from = from.empty() ? "an unknown address" : from;
    peer.since = peer.heard = peer.pinged = peer.sent = now;
    if (waiting >= mostwaiting) {
        refuse(link, peer, closebusy, closemeaning(closebusy),
               "refused a connection from " + peer.from + ": " + std::to_string(mostwaiting) +
                   " others have not said hello yet");
    }
}

void Session::received(Link link, const std::string& message, bool binary, Clock::time_point now)
{
    const auto found = peers.find(link);
    if (found == peers.end()) {
        return;
    }
    Peer& peer = found->second;
    peer.heard = now;
    // A refused peer gets no second hello, even while its connection waits to be closed.
    if (peer.state == State::refused) {
        return;
    }
    if (peer.state == State::waiting) {
        const std::optional<Hello> said = binary ? readhello(message) : std::nullopt;
        if (!said) {
            refuse(link, peer, closegarbage, "that was no hello",
                   "refused a connection from " + peer.from + ": it did not begin with a hello");
            return;
        }
        hello(link, peer, *said, now);
        return;
    }
    if (peer.state == State::guest && binary) {
        if (const std::optional<char> said = readcommand(message)) {
            command(link, peer, *said, now);
            return;
        }
    }
    // Reached by whatever a watcher sends, and by a guest's text message or malformed command.
    drop(link, peer, closegarbage, peer.state == State::guest ? "that was no command" : "a watcher sends nothing",
         "dropped " + who(peer) + ": it sent a message it should not");
}

void Session::hello(Link link, Peer& peer, const Hello& said, Clock::time_point now)
{
    const std::string from = " from " + peer.from;
    // First, because readhello() fills in nothing but the version when it is not this one.
    if (said.version != protocolversion) {
        refuse(link, peer, closewrongversion,
               "this host speaks version " + std::to_string(protocolversion) + ", not " + std::to_string(said.version),
               "refused a connection" + from + ": it speaks version " + std::to_string(said.version) +
                   " of network play, this host version " + std::to_string(protocolversion));
        return;
    }
    const std::optional<std::string> code = normalcode(said.code);
    if (!code || !samecode(*code, options.code)) {
        // Not closed yet: tick() does that once `refuseat` has come, and a nonzero `refusecode`
        // marks the close as still to be done.
        peer.state = State::refused;
        peer.refuseat = now + wrongcodedelay;
        peer.refusecode = closewrongcode;
        peer.refusereason = "wrong code";
        options.say("refused a connection" + from + ": wrong code");
        return;
    }
    // With 1000 bytes of history, a peer of this stream that has 400 goes on from 400; one that
    // claims 1200 is sent everything from 0.
    const bool resuming = said.stream == options.stream && said.offset <= history.size();
    if (said.role == Role::guest) {
        if (guest != 0) {
            // The right seat means the same guest came back before its old connection was found
            // dead; the old one then gives way.
            if (said.seat != seat || seat == 0) {
                refuse(link, peer, closeguesttaken, closemeaning(closeguesttaken),
                       "refused a second guest" + from + ": " + peers[guest].from + " plays player 2");
                return;
            }
            Peer& old = peers[guest];
            drop(guest, old, closereplaced, closemeaning(closereplaced),
                 "the guest joined again" + from + "; its old connection is closed");
        }
        // Only a guest that resumes with the current seat keeps it. Once someone else takes the
        // place, the former guest's seat no longer matches.
        if (said.seat != seat || seat == 0 || !resuming) {
            seat = randomnumber();
        }
        peer.state = State::guest;
        guest = link;
        options.say((guestlost ? "the guest is back" : "the guest has joined") + from + "; it plays player 2");
        guestlost = false;
    } else {
        unsigned watching = 0;
        for (const auto& [other, watcher] : peers) {
            watching += watcher.state == State::watcher ? 1 : 0;
        }
        // This peer is still waiting and so not counted: with a limit of 32, the 33rd watcher is
        // refused.
        if (watching >= options.watchers) {
            refuse(link, peer, closewatchersfull,
                   "this host takes " + std::to_string(options.watchers) + " watchers at most",
                   "refused a watcher" + from + ": " + std::to_string(options.watchers) + " are watching already");
            return;
        }
        peer.state = State::watcher;
        options.say("a watcher has joined" + from + " (" + std::to_string(watching + 1) + " watching)");
    }
    Welcome welcome;
    welcome.role = said.role;
    welcome.stream = options.stream;
    welcome.seat = said.role == Role::guest ? seat : 0;
    welcome.offset = resuming ? said.offset : 0;
    peer.offset = static_cast<std::size_t>(welcome.offset);
    peer.filled = now;
    // Before any of the stream, because the peer reads its first message as the welcome and learns
    // from it where the stream messages begin.
    wire.send(link, encode(welcome));
    peer.sent = now;
    peer.behind = feed(link, peer, now);
    tell();
}

void Session::command(Link, Peer& peer, char command, Clock::time_point now)
{
    const double elapsed = std::chrono::duration<double>(now - peer.filled).count();
    peer.filled = now;
    // Time refills the bucket up to `burst`. Of 12 commands at one instant, the first 10 pass and
    // 2 are dropped; 100 ms later there are 3 tokens more.
    peer.tokens = std::min(burst, peer.tokens + elapsed * persecond);
    if (peer.tokens < 1) {
        // Said once per connection, as the flag is not reset.
        if (!peer.flooded) {
            options.say("the guest at " + peer.from + " sends keys faster than a keyboard types; those are dropped");
            peer.flooded = true;
        }
        return;
    }
    peer.tokens -= 1;
    exchange.command(command);
}

void Session::refuse(Link link, Peer& peer, std::uint16_t code, const std::string& reason, const std::string& line)
{
    peer.state = State::refused;
    // 0 keeps tick() from closing the link a second time. The entry itself stays until closed().
    peer.refusecode = 0;
    options.say(line);
    wire.close(link, code, reason);
}

void Session::drop(Link link, Peer& peer, std::uint16_t code, const std::string& reason, const std::string& line)
{
    if (peer.state == State::guest) {
        guest = 0;
        // A replaced guest is not lost, since its new connection takes the place right after.
        guestlost = code != closereplaced;
    }
    peer.state = State::refused;
    peer.refusecode = 0;
    options.say(line);
    wire.close(link, code, reason);
    tell();
}

void Session::closed(Link link, std::uint16_t code, const std::string&)
{
    const auto found = peers.find(link);
    if (found == peers.end()) {
        return;
    }
    Peer& peer = found->second;
    if ((peer.state == State::guest || peer.state == State::watcher) && !leaving) {
        std::string line;
        // received() does not measure messages; one that is too long shows only as this close
        // code.
        if (code == closetoobig) {
            line = "dropped " + who(peer) + ": it sent a message longer than " + std::to_string(largestpeermessage) +
                   " bytes";
        } else if (code == closenormal || code == closehostleft) {
            line = who(peer) + " has left";
        } else {
            line = "lost " + who(peer) + ": its connection went";
        }
        if (peer.state == State::guest) {
            guest = 0;
            // Only closenormal counts as leaving for good; after any other code the next guest is
            // announced as being back.
            guestlost = code != closenormal;
            line += code == closenormal ? "; player 2 gets no keys" : "; player 2 gets no keys until it joins again";
        }
        options.say(line);
    } else if (peer.state == State::waiting && code == closetoobig) {
        options.say("refused a connection from " + peer.from + ": it sent a message longer than " +
                    std::to_string(largestpeermessage) + " bytes");
    }
    // Ends the life of `peer`, so the line above had to be made first; tell() comes after, to
    // leave this peer out of the count.
    peers.erase(found);
    tell();
}

void Session::answered(Link link, Clock::time_point now)
{
    if (const auto found = peers.find(link); found != peers.end()) {
        // Puts off the `silence` limit in tick(), just as a message does.
        found->second.heard = now;
    }
}

// The guest plays on what it sees, and is sent each piece at once; watchers get theirs at their
// next turn, so that each one costs the host a send a turn rather than one a piece.
void Session::publish(const std::string& bytes, Clock::time_point now)
{
    const std::size_t before = history.size();
    history += bytes;
    // Link 0, for no guest, is not expected in the map. A guest with less than `before` is still
    // behind and is left to tick().
    if (const auto found = peers.find(guest); found != peers.end() && found->second.offset == before) {
        found->second.behind = feed(guest, found->second, now);
    }
}

bool Session::feed(Link link, Peer& peer, Clock::time_point now)
{
    while (peer.offset < history.size()) {
        const std::size_t queued = wire.buffered(link);
        if (queued >= window) {
            return true;
        }
        // The check above keeps `window - queued` over 0. With 600 KiB to send and a connection
        // that drains nothing, two pieces of about 256 KiB fill the window, and the remaining 88
        // KiB or so wait for a later call.
        const std::size_t length = std::min({history.size() - peer.offset, largeststreammessage, window - queued});
        wire.send(link, encodestream(std::string_view(history).substr(peer.offset, length)));
        peer.offset += length;
        peer.sent = now;
    }
    return false;
}

bool Session::tick(Clock::time_point now)
{
    // Turns come as the timer brings them, a little early or late; a peer's ping or keepalive is
    // due at the turn nearest its time.
    const bool turning = now >= turn;
    if (turning) {
        // Counted from now, so a late tick is followed by one turn and not by several to catch up.
        turn = now + watcherevery;
    }
    // 250 ms. A ping sent at one turn is due again after 750 ms, so a second turn that comes at
    // 998 ms still sends it instead of leaving it to the one near 1500.
    const auto neartime = watcherevery / 2;
    bool behind = false;
    // The walk goes over a copy of the links and looks each one up again, so the map may change
    // between two peers.
    std::vector<Link> links;
    for (const auto& entry : peers) {
        links.push_back(entry.first);
    }
    for (const Link link : links) {
        const auto found = peers.find(link);
        if (found == peers.end()) {
            continue;
        }
        Peer& peer = found->second;
        // A waiting peer is closed at once, without feed(). The others are closed when they have
        // the whole history; one still behind goes on to the switch below.
        if (leaving && peer.state != State::refused &&
            (peer.state == State::waiting || (!feed(link, peer, now) && peer.offset == history.size()))) {
            peer.state = State::refused;
            peer.refusecode = 0;
            wire.close(link, closehostleft, closemeaning(closehostleft));
            continue;
        }
        switch (peer.state) {
        case State::refused:
            // Needs no turn, since next() asks for a tick at `refuseat` itself.
            if (peer.refusecode != 0 && now >= peer.refuseat) {
                wire.close(link, peer.refusecode, peer.refusereason);
                peer.refusecode = 0;
            }
            break;
        case State::waiting:
            // Looked at only on turns, so the close can come up to about half a second after the 5
            // s.
            if (turning && now - peer.since >= hellowithin) {
                refuse(link, peer, closenohello, closemeaning(closenohello),
                       "refused a connection from " + peer.from + ": no hello within " +
                           std::to_string(hellowithin.count() / 1000) + " s");
            }
            break;
        case State::guest:
        case State::watcher:
            if (!turning) {
                if (peer.behind) {
                    peer.behind = feed(link, peer, now);
                    behind = peer.behind || behind;
                }
                break;
            }
            // Before the feed, so that nothing more is queued for a peer that is gone.
            if (now - peer.heard >= silence) {
                drop(link, peer, closelost, closemeaning(closelost),
                     (peer.state == State::guest ? "lost the guest at " : "dropped the watcher at ") + peer.from +
                         ": no answer for " + std::to_string(silence.count() / 1000) +
                         " s (gone, or not reading what it is sent)" +
                         (peer.state == State::guest ? "; player 2 gets no keys until it joins again" : ""));
                break;
            }
            // A watcher pinged is given the stream too, so that both go in one write.
            if (now - peer.pinged >= pingevery - neartime) {
                wire.ping(link);
                peer.pinged = now;
            }
            peer.behind = feed(link, peer, now);
            behind = peer.behind || behind;
            // After feed(), which renews `sent`: a peer that has just been given stream bytes
            // needs no keepalive.
            if (now - peer.sent >= keepalive - neartime) {
                wire.send(link, encodekeepalive());
                peer.sent = now;
            }
            break;
        }
    }
    return behind;
}

Clock::time_point Session::next(Clock::time_point now) const
{
    // Stays at the maximum when there is no peer, or only refused ones whose close has already
    // been asked for.
    Clock::time_point at = Clock::time_point::max();
    for (const auto& [link, peer] : peers) {
        if (leaving || peer.behind) {
            return now;
        }
        if (peer.state != State::refused) {
            at = std::min(at, turn);
        } else if (peer.refusecode != 0) {
            at = std::min(at, peer.refuseat);
        }
    }
    return at;
}

void Session::leave()
{
    // Only sets the flag; the closing is done by tick(), which has to be called on until the peers
    // are gone.
    leaving = true;
}

void Session::tell()
{
    Presence presence;
    for (const auto& [link, peer] : peers) {
        presence.watchers += peer.state == State::watcher ? 1 : 0;
    }
    if (guest != 0) {
        presence.guest = true;
        presence.guestfrom = peers[guest].from;
    }
    presence.guestlost = guest == 0 && guestlost;
    exchange.present(presence);
}

} // namespace net
