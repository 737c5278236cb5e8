/*
 * Runs a WebSocket server and client on one asio context, whose handlers run on the single thread
 * start() makes. Each connection has a number: one map leads from the library's handle to the
 * number told to Events, and two others lead from the number back to the connection for send(),
 * close() and ping(). These maps have no lock, so they must be touched only on that thread once it
 * runs. The open count is shared under the mutex with a shutdown() waiting on another thread.
 */
#include "hosts/net/transport.h"

#define ASIO_STANDALONE
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/server.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#ifdef __unix__
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace net {

namespace {

// The library's own configurations, with its logs silenced (the programs say what matters in
// their own words) and a short limit on making a TCP connection, so that a peer trying to
// reach a host that is gone tries again soon.
template <typename Base> struct Quiet : Base {
    using type = Quiet;
    using concurrency_type = typename Base::concurrency_type;
    using request_type = typename Base::request_type;
    using response_type = typename Base::response_type;
    using message_type = typename Base::message_type;
    using con_msg_manager_type = typename Base::con_msg_manager_type;
    using endpoint_msg_manager_type = typename Base::endpoint_msg_manager_type;
    using alog_type = typename Base::alog_type;
    using elog_type = typename Base::elog_type;
    using rng_type = typename Base::rng_type;

    struct transport_config : Base::transport_config {
        using concurrency_type = typename type::concurrency_type;
        using alog_type = typename type::alog_type;
        using elog_type = typename type::elog_type;
        using request_type = typename type::request_type;
        using response_type = typename type::response_type;
        using socket_type = websocketpp::transport::asio::basic_socket::endpoint;
        // In milliseconds. These hide the base's values of the same names, and take effect because
        // transport_type below is built from this struct.
        static const long timeout_connect = 2000;
        static const long timeout_dns_resolve = 5000;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;

    static const websocketpp::log::level elog_level = websocketpp::log::elevel::none;
    static const websocketpp::log::level alog_level = websocketpp::log::alevel::none;
};

using Server = websocketpp::server<Quiet<websocketpp::config::asio>>;
using Client = websocketpp::client<Quiet<websocketpp::config::asio_client>>;
using Handle = websocketpp::connection_hdl;
using Clock = std::chrono::steady_clock;

// A socket that serves both families shows an IPv4 peer as a mapped IPv6 address; this unwraps it
// to the plain dotted form.
std::string addressof(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

} // namespace

// Holds all that needs the library, keeping it out of the header. The context is declared before
// the guard and the endpoints that use it, so it is destroyed after them.
struct Network::Parts {
    Parts(Events& events, const Limits& limits) : events(events), limits(limits) {}

    Events& events;
    Limits limits;
    asio::io_context io;
    // Keeps run() from returning while nothing is pending, as on a host before its first
    // connection; io.stop() is what ends it.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    Server server;
    Client client;
    bool listening = false;
    bool clientready = false;
    std::uint16_t port = 0;
    std::thread thread;
    bool stopped = false;

    // Counts up and is not set back, so a late call on a closed link finds nothing instead of a
    // newer connection.
    Link next = 1;
    std::map<Link, Server::connection_ptr> accepted;
    std::map<Link, Client::connection_ptr> made;
    // Handles are weak pointers, which have no order of their own; owner_less compares what they
    // share ownership of, which still works after the connection has expired.
    std::map<Handle, Link, std::owner_less<Handle>> links;

    std::mutex mutex;
    std::condition_variable allclosed;
    std::size_t open = 0; // links not yet closed, for shutdown

    // Sets what server and client have in common; each adds its own open handler. The handlers
    // look the handle up first and pass over a connection that has no number or has already been
    // reported gone.
    template <typename Endpoint> void handlers(Endpoint& endpoint)
    {
        endpoint.set_open_handshake_timeout(limits.handshakemilliseconds);
        endpoint.set_close_handshake_timeout(limits.handshakemilliseconds);
        endpoint.set_max_message_size(limits.largestmessage);
        endpoint.set_message_handler([this](Handle handle, typename Endpoint::message_ptr message) {
            const auto found = links.find(handle);
            if (found != links.end()) {
                events.received(found->second,
                                message->get_opcode() == websocketpp::frame::opcode::binary
                                    ? message->get_payload()
                                    : std::string(), // text: no message of ours
                                message->get_opcode() == websocketpp::frame::opcode::binary);
            }
        });
        endpoint.set_pong_handler([this](Handle handle, std::string) {
            const auto found = links.find(handle);
            if (found != links.end()) {
                events.answered(found->second);
            }
        });
        endpoint.set_close_handler([this, &endpoint](Handle handle) {
            auto connection = endpoint.get_con_from_hdl(handle);
            const std::uint16_t code = connection->get_remote_close_code();
            std::string reason = connection->get_remote_close_reason();
            // Here this side ended the connection, so the cause is in the local code; it is tested
            // before the remote code, which need not name it.
            if (connection->get_local_close_code() == websocketpp::close::status::message_too_big) {
                gone(handle, websocketpp::close::status::message_too_big, "a message was too long");
                return;
            }
            // Neither code can come in a close frame, so the peer gave no reason and the library's
            // own error text stands in. The code itself is passed on unchanged.
            if (code == websocketpp::close::status::no_status || code == websocketpp::close::status::abnormal_close) {
                reason = connection->get_ec().message();
            }
            gone(handle, code, reason);
        });
        endpoint.set_fail_handler([this, &endpoint](Handle handle) {
            auto connection = endpoint.get_con_from_hdl(handle);
            const auto failure = connection->get_ec();
            // The refusal may show in the connection's error or in the transport's beneath it, so
            // both are compared.
            const bool refused = failure == asio::error::connection_refused ||
                                 connection->get_transport_ec() == asio::error::connection_refused;
            gone(handle, refused ? nolistener : websocketpp::close::status::abnormal_close, failure.message());
        });
    }

    // Both endings, closed and failed, come through here. Erasing the handle makes a second report
    // return early, so the count drops once for each link. The maps are cleared before closed() is
    // called, so calls on the link from there find nothing.
    void gone(Handle handle, std::uint16_t code, const std::string& reason)
    {
        const auto found = links.find(handle);
        if (found == links.end()) {
            return;
        }
        const Link link = found->second;
        links.erase(found);
        accepted.erase(link);
        made.erase(link);
        {
            std::lock_guard<std::mutex> lock(mutex);
            --open;
        }
        // The lock is already released, so closed() runs without it. A waiting shutdown() may wake
        // before closed() has returned, but its join lets this handler finish.
        allclosed.notify_all();
        events.closed(link, code, reason);
    }

    // Numbers an accepted connection once it is open, so one that fails its handshake has no
    // number and gone() ignores it. connect() does its own counting, since its link must exist
    // before the outcome is known.
    Link add(Handle handle)
    {
        const Link link = next++;
        links[handle] = link;
        std::lock_guard<std::mutex> lock(mutex);
        ++open;
        return link;
    }

    void startclient()
    {
        // An endpoint may be tied to a context only once, so later connects skip the setup.
        if (clientready) {
            return;
        }
        client.init_asio(&io);
        handlers(client);
        client.set_open_handler([this](Handle handle) {
            asio::error_code ignored;
            client.get_con_from_hdl(handle)->get_raw_socket().set_option(asio::ip::tcp::no_delay(true), ignored);
            // connect() has already given this link its number, so it is looked up, not added.
            const auto found = links.find(handle);
            if (found != links.end()) {
                events.opened(found->second, "");
            }
        });
        clientready = true;
    }

    // A connection of either side; null when there is none of that number.
    template <typename Act> bool with(Link link, Act act)
    {
        // The two sides have different connection types, so `act` must be callable with either.
        // Both draw numbers from one counter, so a link is in at most one map. For an unknown link
        // nothing is called, which makes send(), close() and ping() do nothing and buffered() give
        // 0.
        if (const auto found = accepted.find(link); found != accepted.end()) {
            act(*found->second);
            return true;
        }
        if (const auto found = made.find(link); found != made.end()) {
            act(*found->second);
            return true;
        }
        return false;
    }
};

Network::Network(Events& events, const Limits& limits) : parts(std::make_unique<Parts>(events, limits)) {}

Network::~Network()
{
    // After shutdown() the thread is already joined and this is skipped. Otherwise the join is
    // needed, as destroying a running std::thread ends the program; it also means the network must
    // not be destroyed from its own thread.
    if (parts->thread.joinable()) {
        parts->io.stop();
        parts->thread.join();
    }
}

bool Network::listen(const std::string& address, std::uint16_t port, std::string& error)
{
    Parts& p = *parts;
    asio::error_code failure;
    p.server.init_asio(&p.io, failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    p.handlers(p.server);
    p.server.set_reuse_addr(true);
    p.server.set_open_handler([&p](Handle handle) {
        auto connection = p.server.get_con_from_hdl(handle);
        asio::error_code ignored;
        connection->get_raw_socket().set_option(asio::ip::tcp::no_delay(true), ignored);
        // If the peer has already gone, the error is swallowed and an unspecified address is told,
        // where the other overload would throw.
        const auto remote = connection->get_raw_socket().remote_endpoint(ignored);
        // The link is in both maps before opened() is called, so its receiver may send or close at
        // once.
        const Link link = p.add(handle);
        p.accepted[link] = connection;
        p.events.opened(link, addressof(remote.address()));
    });
    std::vector<asio::ip::tcp::endpoint> tries;
    if (address.empty()) {
        // Both families on one socket where the system allows it, IPv4 alone where it has no IPv6.
        tries = {asio::ip::tcp::endpoint(asio::ip::tcp::v6(), port), asio::ip::tcp::endpoint(asio::ip::tcp::v4(), port)};
        // The IPv6-only option can be changed only before the bind, hence this handler. Failure to
        // set it is ignored, and the empty code returned lets listen() go on.
        p.server.set_tcp_pre_bind_handler([](std::shared_ptr<asio::ip::tcp::acceptor> acceptor) {
            asio::error_code ignored;
            if (acceptor->local_endpoint(ignored).protocol() == asio::ip::tcp::v6()) {
                acceptor->set_option(asio::ip::v6_only(false), ignored);
            }
            return asio::error_code();
        });
    } else {
        const asio::ip::address ip = asio::ip::make_address(address, failure);
        if (failure) {
            error = address + " is not an address of this machine in numbers (" + failure.message() + ")";
            return false;
        }
        tries = {asio::ip::tcp::endpoint(ip, port)};
    }
    // The first success ends the loop. When all tries fail, the error kept is the last one's, so
    // with no address given it is that of IPv4.
    for (const auto& endpoint : tries) {
        failure.clear();
        p.server.listen(endpoint, failure);
        if (!failure) {
            break;
        }
    }
    if (failure) {
        error = "cannot listen on " + (address.empty() ? std::string("port ") : address + " port ") +
                std::to_string(port) + ": " + failure.message();
        return false;
    }
    p.server.start_accept(failure);
    if (failure) {
        error = "cannot take connections: " + failure.message();
        return false;
    }
    // Read back from the socket, since port 0 leaves the choice to the system and port() must tell
    // the real one.
    p.port = p.server.get_local_endpoint(failure).port();
    p.listening = true;
    return true;
}

std::uint16_t Network::port() const
{
    return parts->port;
}

void Network::start()
{
    Parts& p = *parts;
    p.thread = std::thread([&p] {
        // After a handler throws, run() can simply be called again. It returns normally once
        // io.stop() is called, and that ends the thread.
        for (;;) {
            try {
                p.io.run();
                return;
            } catch (const std::exception&) {
                // A handler's failure must not end the network; it goes on with the next event.
            }
        }
    });
}

void Network::post(std::function<void()> work)
{
    asio::post(parts->io, std::move(work));
}

void Network::shutdown(std::uint16_t code, const std::string& reason, std::chrono::milliseconds patience)
{
    Parts& p = *parts;
    if (!p.thread.joinable()) {
        return;
    }
    // Posted because the listening socket and its flag belong to the network's thread by now.
    post([&p] {
        if (p.listening) {
            asio::error_code ignored;
            p.server.stop_listening(ignored);
            p.listening = false;
        }
    });
    const auto waitclosed = [&p](std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(p.mutex);
        // The count is tested before sleeping, so links that closed before the wait began are not
        // missed; with none open it returns at once.
        return p.allclosed.wait_for(lock, limit, [&p] { return p.open == 0; });
    };
    if (!waitclosed(patience)) {
        post([this, &p, code, reason] {
            // The numbers are copied first, so the loop does not depend on the maps staying
            // unchanged while it closes. The captured references hold because shutdown() does not
            // return before the thread is joined.
            std::vector<Link> all;
            for (const auto& entry : p.accepted) {
                all.push_back(entry.first);
            }
            for (const auto& entry : p.made) {
                all.push_back(entry.first);
            }
            for (const Link link : all) {
                close(link, code, reason);
            }
        });
        // Leaves half a second for the closing handshakes; what is still open then is dropped.
        // With a patience of 2 seconds the two waits take about 2.5 at most.
        waitclosed(std::chrono::milliseconds(500));
    }
    p.io.stop();
    p.thread.join();
}

Link Network::connect(const std::string& host, std::uint16_t port)
{
    Parts& p = *parts;
    p.startclient();
    // An IPv6 address has colons of its own, so brackets set it apart from the port.
    const std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    asio::error_code failure;
    Client::connection_ptr connection = p.client.get_connection("ws://" + where + ":" + std::to_string(port) + "/", failure);
    const Link link = p.next++;
    if (failure) {
        // The caller gets a number even when the URI is refused. closed() is posted, not called,
        // so that the caller has the number before it hears of the link; such a link is neither
        // counted nor in any map.
        post([&p, link, failure] { p.events.closed(link, websocketpp::close::status::abnormal_close, failure.message()); });
        return link;
    }
    // Entered and counted before the attempt starts, so whichever handler reports the outcome
    // finds the link.
    p.links[connection->get_handle()] = link;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ++p.open;
    }
    p.made[link] = connection;
    p.client.connect(connection);
    return link;
}

void Network::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto timer = std::make_shared<asio::steady_timer>(parts->io, delay);
    // The handler holds its own timer, because destroying a timer cancels its wait. Work still
    // waiting when the context stops is not run.
    timer->async_wait([timer, work = std::move(work)](const asio::error_code& failure) {
        if (!failure) {
            work();
        }
    });
}

void Network::send(Link link, const std::string& message)
{
    parts->with(link, [&](auto& connection) { connection.send(message, websocketpp::frame::opcode::binary); });
}

std::size_t Network::buffered(Link link)
{
    std::size_t amount = 0;
    parts->with(link, [&](auto& connection) { amount = connection.get_buffered_amount(); });
    return amount;
}

void Network::close(Link link, std::uint16_t code, const std::string& reason)
{
    // A control frame carries 125 bytes and the code takes 2 of them; a longer reason is cut, not
    // refused.
    parts->with(link, [&](auto& connection) {
        asio::error_code ignored;
        // A reason is at most 123 bytes.
        connection.close(code, reason.substr(0, 123), ignored);
    });
}

void Network::ping(Link link)
{
    parts->with(link, [&](auto& connection) {
        asio::error_code ignored;
        connection.ping("", ignored);
    });
}

std::vector<std::string> localaddresses()
{
    // Sorted into three lists during the walk and joined at the end. The result is empty when the
    // system gives no list or is not a Unix.
    std::vector<std::string> four;
    std::vector<std::string> six;
    std::vector<std::string> loopback;
#ifdef __unix__
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            // An interface may have no address at all, so the null test must come before the
            // family is read.
            if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) {
                continue;
            }
            asio::ip::address address;
            if (entry->ifa_addr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
                // The system keeps the address in network byte order and address_v4 takes a number
                // in the host's; the IPv6 bytes below are copied as they stand.
                address = asio::ip::address_v4(ntohl(in->sin_addr.s_addr));
            } else if (entry->ifa_addr->sa_family == AF_INET6) {
                const auto* in = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
                asio::ip::address_v6::bytes_type bytes;
                std::memcpy(bytes.data(), in->sin6_addr.s6_addr, bytes.size());
                const asio::ip::address_v6 v6(bytes);
                if (v6.is_link_local()) {
                    continue; // reachable only with the interface's name beside it
                }
                address = v6;
            } else {
                continue;
            }
            (address.is_loopback() ? loopback : address.is_v4() ? four : six).push_back(address.to_string());
        }
        freeifaddrs(list);
    }
#endif
    four.insert(four.end(), six.begin(), six.end());
    return four.empty() ? loopback : four;
}

} // namespace net
