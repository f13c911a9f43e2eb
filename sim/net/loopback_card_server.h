#pragma once
// The listening and serving machinery shared by the simulated Ethernet cards: a TCP listener on an
// ephemeral port of 127.0.0.1, one background thread that accepts, one thread per connection that
// serves it, a thread-safe record of the requests received, and the delivery faults every card can
// show.
//
// Only loopback: the listener binds 127.0.0.1 and nothing else. Every thread waits in slices of at
// most 20 ms, so stop() (and destruction) returns promptly even in the middle of a slow delivery or
// of a send to a client that does not read.
//
// Misuse is contained. Each connection is served on its own, so a client that sends without
// reading its replies (or a slow delivery fault) holds up only itself; each connection's requests
// are answered in their order. At most kMaxConnections are served at once, and a connection beyond
// that is closed on accept, as a busy card does. Out of file descriptors, the card leaves new
// clients waiting in the backlog and looks again after a pause that grows up to a second, instead
// of retrying at once. The record keeps the newest kKeptRequests requests.
//
// For a person watching a card (the simulator program): a trace callback sees every request served
// and its reply, leave_unanswered() holds back the replies to the next requests, and unplug() /
// plug() take the card off the network and back.
//
// A card subclass frames requests (request_length) and builds each reply (respond); it must call
// start() as the last step of its constructor and stop() as the first step of its destructor, so
// the thread never sees a half-built or half-destroyed card.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"

namespace velquor::sim {

// How the bytes of one reply travel.
struct Delivery {
    // Take the request and never answer it; the connection stays open.
    bool silent = false;
    // Send the first first_piece bytes on their own (0: no such piece)...
    std::size_t first_piece = 0;
    // ...then the rest in one send (0) or in pieces of piece_size bytes...
    std::size_t piece_size = 0;
    // ...with this pause before every piece after the first.
    std::chrono::milliseconds piece_gap{0};
    // Send only the first cut_after bytes of the reply (0: none of it)...
    std::optional<std::size_t> cut_after{};
    // ...and then close the connection; false keeps it open (the rest of the reply never comes).
    bool close_after_cut = true;
    // Close the connection once this reply is sent whole (a card that drops a kept connection).
    bool close_after_reply = false;
    // Pause before the first byte of the reply.
    std::chrono::milliseconds delay{0};
};

// One request as the card served it.
struct ServedRequest {
    Bytes request;
    // The reply as the card built it, before any delivery fault; empty when it was held back by
    // leave_unanswered().
    std::optional<Bytes> reply;
};

class LoopbackCardServer {
  public:
    virtual ~LoopbackCardServer();
    LoopbackCardServer(const LoopbackCardServer&) = delete;
    LoopbackCardServer& operator=(const LoopbackCardServer&) = delete;

    // How many of the newest requests the card keeps for requests(); older ones are let go, so a
    // card serving for hours holds as little as one serving for a second.
    static constexpr std::size_t kKeptRequests = 1000;
    // How many connections the card serves at once.
    static constexpr std::size_t kMaxConnections = 64;
    // How long a connection may stay silent, unless set_idle_timeout says otherwise.
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{120000};

    // Where the card listens: host() is always "127.0.0.1".
    std::string host() const { return "127.0.0.1"; }
    std::uint16_t port() const { return port_; }

    // The newest requests (at most kKeptRequests) received since construction or the last
    // clear_requests(), as raw bytes (a Modbus request with its MBAP header; a text command with
    // its CR LF), in arrival order.
    std::vector<Bytes> requests() const;
    // How many requests were received since construction or the last clear_requests(), kept or
    // not.
    std::size_t request_count() const;
    void clear_requests();
    // Waits (bounded) until request_count() is at least count; false on time-out.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

    // Connections accepted so far.
    std::size_t connections_accepted() const;
    // Connections that the client ended (the card saw end of stream or a reset).
    std::size_t connections_closed_by_client() const;
    // Waits (bounded) until the client has ended at least count connections; false on time-out.
    bool wait_for_client_closes(std::size_t count, std::chrono::milliseconds timeout) const;
    // Connections that the card ended itself (a cut, a close after a reply, a close on accept).
    std::size_t connections_closed_by_card() const;
    bool wait_for_card_closes(std::size_t count, std::chrono::milliseconds timeout) const;

    // A connection on which nothing arrives for this long, and no reply is on its way, is closed by
    // the card (counted as its close), as a real card drops a client that went quiet, so idle
    // clients cannot keep the others out for ever. 0: never.
    void set_idle_timeout(std::chrono::milliseconds timeout);

    // Accept every new connection and close it at once, before any request (a card that is busy
    // with another client, or restarting).
    void set_close_on_accept(bool close);

    // Called on the connection's serving thread after each request has been answered (or not),
    // with no lock of the card held, so it may read the card's state. Requests of different
    // connections may be traced at the same time. Empty: no trace.
    void set_trace(std::function<void(const ServedRequest&)> trace);

    // The next `count` requests are carried out but get no reply; the connection stays open.
    void leave_unanswered(std::size_t count);
    std::size_t unanswered_left() const;

    // Takes the card off the network: every open connection is closed, and until plug() nothing is
    // read or accepted, so a client's requests go unanswered (a new connection may still complete
    // in the kernel's backlog). plug() drops what queued up meanwhile, as those clients spoke to a
    // card that was not there, and serves again. Both return once the card applied them.
    void unplug();
    void plug();
    bool unplugged() const;

    // Stops serving, closes every connection and the listener. Idempotent.
    void stop();

  protected:
    struct Reply {
        Bytes bytes;
        Delivery delivery;
    };

    // Binds 127.0.0.1:listen_port (0: any free port) and listens at once, so port() is valid
    // before the thread starts. Throws std::runtime_error when the port cannot be had.
    explicit LoopbackCardServer(std::uint16_t listen_port = 0);
    void start();

    // Length of the complete request at the front of pending, or 0 while it is incomplete.
    virtual std::size_t request_length(const Bytes& pending) const = 0;
    // The answer to one complete request. Called on the thread serving the request's connection;
    // requests of different connections may be answered at the same time, so a card guards its
    // own state.
    virtual Reply respond(const Bytes& request) = 0;

  private:
    // One client's connection and the thread that serves it. The socket is closed, and fd set to
    // -1, only under mutex_, so the accepting thread may shut a connection down without racing
    // the close (and a reused descriptor).
    struct Connection {
        int fd = -1;
        bool dropped_by_card = false;  // an unplug ended it
        bool done = false;             // its thread has nothing left to do
        std::thread thread;
    };

    void accept_connections();
    void take_connection(int fd);
    void serve(Connection& connection);
    // Joins the threads of the connections that ended.
    void forget_ended_connections();
    // Applies a requested unplug or plug on the accepting thread; true while unplugged.
    bool follow_plug();
    void request_plug_state(bool unplugged);
    // False when the connection must be closed afterwards.
    bool deliver(int fd, const Reply& reply);
    bool send_all(int fd, const std::uint8_t* data, std::size_t size);
    // False when stopping or unplugging: whatever is being delivered is given up.
    bool pause(std::chrono::milliseconds duration);
    bool serving() const;
    void count_card_close();

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> close_on_accept_{false};
    std::atomic<std::int64_t> idle_timeout_ms_{kDefaultIdleTimeout.count()};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::list<Connection> connections_;
    std::deque<Bytes> requests_;
    std::size_t requests_received_ = 0;
    std::size_t accepted_ = 0;
    std::size_t closed_by_client_ = 0;
    std::size_t closed_by_card_ = 0;
    std::function<void(const ServedRequest&)> trace_;
    std::size_t unanswered_left_ = 0;
    bool unplug_requested_ = false;
    bool unplugged_ = false;
};

}  // namespace velquor::sim
