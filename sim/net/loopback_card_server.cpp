/*
 * Serves a simulated card over loopback TCP: one thread accepts clients, and a thread per
 * connection cuts the incoming bytes into requests, has the subclass answer them and delivers the
 * replies with the faults they ask for. The request record, counters, connection list and plug
 * flags are shared under mutex_, and changed_ wakes those who wait on them. Unplugging is a
 * handshake: callers set unplug_requested_, and the accepting thread carries it out before it sets
 * unplugged_. Stopping runs through the same thread, which shuts down and joins the connections
 * before it ends, so stop() has one thread to join.
 */
#include "sim/net/loopback_card_server.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "sim/net/loopback_sockets.h"

namespace velquor::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 20;
// A client that sends this much without completing one request is dropped, which keeps the card's
// memory bounded whatever arrives.
constexpr std::size_t kMaxPending = 64 * 1024;
// Out of descriptors, the card looks at the listener again after these pauses, doubling.
constexpr std::chrono::milliseconds kFirstAcceptPause{50};
constexpr std::chrono::milliseconds kLongestAcceptPause{1000};

}  // namespace

// Runs entirely on the caller's thread; clients that connect before start() wait in the listen
// backlog. A throw from here skips the destructor, so the failure path has to close the listener
// itself.
LoopbackCardServer::LoopbackCardServer(std::uint16_t listen_port) {
    listen_fd_ = sockets::open_stream_socket();
    if (listen_fd_ < 0) {
        throw std::runtime_error("socket: " + sockets::error_text(sockets::last_error()));
    }
    // Must come before bind(), which is where the option takes effect.
    sockets::allow_quick_rebind(listen_fd_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listen_port);
    sockets::Length length = sizeof address;
    // getsockname() writes the bound address back over the requested one: with listen_port 0,
    // address then holds the port the system picked, and port_ is read from it.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, static_cast<int>(kMaxConnections)) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The error text is taken before close_socket(), which may overwrite the last error.
        const std::string reason = sockets::error_text(sockets::last_error());
        sockets::close_socket(listen_fd_);
        throw std::runtime_error("loopback listener: " + reason);
    }
    port_ = ntohs(address.sin_port);
}

// The listener is closed only after stop() has joined the accepting thread, which polls and
// accepts on that descriptor until it ends.
LoopbackCardServer::~LoopbackCardServer() {
    stop();
    if (listen_fd_ >= 0) {
        sockets::close_socket(listen_fd_);
    }
}

void LoopbackCardServer::start() {
    thread_ = std::thread([this] { accept_connections(); });
}

// A second call, or one before start(), finds no joinable thread and just sets the flag again.
// Nothing resets stopping_, so a stopped card cannot serve again.
void LoopbackCardServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex although it is atomic: a waiter that has tested its condition but
        // not yet gone to sleep would otherwise miss the notification.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<Bytes> LoopbackCardServer::requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::size_t LoopbackCardServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_received_;
}

// Also restarts the count that wait_for_requests() compares with, so later waits count from zero.
void LoopbackCardServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    requests_received_ = 0;
}

// The count rises before the reply is built, so true means that the requests arrived, not that
// they were answered. A count of 0 returns true at once.
bool LoopbackCardServer::wait_for_requests(std::size_t count,
                                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_received_ >= count; });
}

std::size_t LoopbackCardServer::connections_accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::size_t LoopbackCardServer::connections_closed_by_client() const {
    std::lock_guard lock(mutex_);
    return closed_by_client_;
}

bool LoopbackCardServer::wait_for_client_closes(std::size_t count,
                                                std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closed_by_client_ >= count; });
}

std::size_t LoopbackCardServer::connections_closed_by_card() const {
    std::lock_guard lock(mutex_);
    return closed_by_card_;
}

bool LoopbackCardServer::wait_for_card_closes(std::size_t count,
                                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closed_by_card_ >= count; });
}

// Connections already open follow the new value too, since each reads it again whenever a poll
// slice passes without data.
void LoopbackCardServer::set_idle_timeout(std::chrono::milliseconds timeout) {
    idle_timeout_ms_ = timeout.count();
}

void LoopbackCardServer::set_close_on_accept(bool close) {
    close_on_accept_ = close;
}

// Each request takes its own copy of the callback after it is answered, so a call to the previous
// one may still be running when this returns.
void LoopbackCardServer::set_trace(std::function<void(const ServedRequest&)> trace) {
    std::lock_guard lock(mutex_);
    trace_ = std::move(trace);
}

// Replaces what was left of an earlier call rather than adding to it. The count is shared by all
// connections, so whichever requests are answered next use it up.
void LoopbackCardServer::leave_unanswered(std::size_t count) {
    std::lock_guard lock(mutex_);
    unanswered_left_ = count;
}

std::size_t LoopbackCardServer::unanswered_left() const {
    std::lock_guard lock(mutex_);
    return unanswered_left_;
}

void LoopbackCardServer::unplug() {
    request_plug_state(true);
}

void LoopbackCardServer::plug() {
    request_plug_state(false);
}

bool LoopbackCardServer::unplugged() const {
    std::lock_guard lock(mutex_);
    return unplugged_;
}

// Returns at once when the state already matches. Called from a connection's own thread, as in a
// trace callback, an unplug would wait out the whole bound, because that connection cannot end in
// the meantime.
void LoopbackCardServer::request_plug_state(bool unplugged) {
    std::unique_lock lock(mutex_);
    unplug_requested_ = unplugged;
    changed_.notify_all();
    // The serving thread looks at least every poll slice; the bound only guards against a card
    // whose thread is gone.
    changed_.wait_for(lock, std::chrono::seconds(5),
                      [&] { return unplugged_ == unplugged || stopping_.load(); });
}

// Runs on the accepting thread, the one that adds to connections_, so no connection can join the
// list while the others are being ended. The wish is read once; if it changes during the work, the
// next round applies the change.
bool LoopbackCardServer::follow_plug() {
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = unplug_requested_;
        if (wanted == unplugged_) {
            return unplugged_;
        }
    }
    if (wanted) {
        // Each connection's thread sees its socket shut down, closes it and counts the close as
        // the card's; the unplug is complete once they all have.
        std::unique_lock lock(mutex_);
        for (Connection& connection : connections_) {
            if (connection.fd >= 0) {
                // Marked before the shutdown and under the same lock, so the connection's thread
                // finds the mark when it takes the lock to count its end.
                connection.dropped_by_card = true;
                sockets::shut_down(connection.fd);
            }
        }
        // The wait releases mutex_, which each connection's thread needs to set done.
        changed_.wait(lock, [&] {
            return stopping_.load() || std::all_of(connections_.begin(), connections_.end(),
                                                   [](const Connection& c) { return c.done; });
        });
    }
    // Unplugging drops also the connections the system completed but the card had not taken yet;
    // plugging back in drops those that came while it was unplugged.
    short events = 0;
    // A zero timeout takes only what is already queued and never blocks the accepting thread.
    while (sockets::poll_one(listen_fd_, POLLIN, 0, &events) > 0 && (events & POLLIN) != 0) {
        const int fd = sockets::accept_from(listen_fd_, false);
        if (fd < 0) {
            break;
        }
        sockets::close_socket(fd);
        // These connections bypass take_connection(), so they count as card closes but not as
        // accepted.
        count_card_close();
    }
    {
        // Published last, so unplug() and plug() return only after the connections and the backlog
        // have been dealt with.
        std::lock_guard lock(mutex_);
        unplugged_ = wanted;
    }
    changed_.notify_all();
    return wanted;
}

// wait_for() yields the condition's value, so the negation gives true when the full duration
// passed undisturbed and false when a stop or unplug cut it short.
bool LoopbackCardServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration,
                              [&] { return stopping_.load() || unplug_requested_; });
}

// Looks at the requested state, not the applied one: follow_plug() waits for deliveries to end
// before it sets unplugged_, so they must give up on the request alone.
bool LoopbackCardServer::serving() const {
    std::lock_guard lock(mutex_);
    return !stopping_ && !unplug_requested_;
}

// Relies on a nonblocking socket: a full send buffer then shows up as a try-again error instead of
// blocking. A partial send advances data, and the loop goes on with the rest.
bool LoopbackCardServer::send_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const long sent = sockets::send_some(fd, data, size);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && !sockets::try_again(sockets::last_error())) {
            return false;
        }
        // The client is not taking its replies: wait for room a slice at a time, so that a stop or
        // an unplug still ends the wait.
        if (!serving()) {
            return false;
        }
        sockets::poll_one(fd, POLLOUT, kPollSliceMs);
    }
    return true;
}

// With 10 bytes, first_piece 3 and piece_size 4, the sends are 3, 4 and 3 bytes, with piece_gap
// before the second and third. With piece_size 0 they are 3 and 7.
bool LoopbackCardServer::deliver(int fd, const Reply& reply) {
    const Delivery& how = reply.delivery;
    if (how.silent) {
        return true;
    }
    if (how.delay.count() > 0 && !pause(how.delay)) {
        return false;
    }
    std::size_t size = reply.bytes.size();
    // A cut beyond the end sends the whole reply, and a cut of 0 sends nothing; both still close
    // the connection below when close_after_cut is set.
    if (how.cut_after) {
        size = std::min(size, *how.cut_after);
    }
    const std::size_t piece = how.piece_size == 0 ? std::max<std::size_t>(size, 1) : how.piece_size;
    std::size_t offset = 0;
    bool first = true;
    while (offset < size) {
        if (!first && how.piece_gap.count() > 0 && !pause(how.piece_gap)) {
            return false;
        }
        const std::size_t length =
            std::min(first && how.first_piece > 0 ? how.first_piece : piece, size - offset);
        if (!send_all(fd, reply.bytes.data() + offset, length)) {
            return false;
        }
        offset += length;
        first = false;
    }
    return !(how.cut_after && how.close_after_cut) && !how.close_after_reply;
}

// Takes mutex_ itself, so the caller must not hold it.
void LoopbackCardServer::count_card_close() {
    {
        std::lock_guard lock(mutex_);
        ++closed_by_card_;
    }
    changed_.notify_all();
}

void LoopbackCardServer::accept_connections() {
    std::chrono::milliseconds accept_pause{0};
    Clock::time_point listen_again{};
    while (!stopping_) {
        // Joins finished threads every round, so a long-running card does not pile up ended
        // connections.
        forget_ended_connections();
        if (follow_plug()) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(kPollSliceMs),
                              [&] { return stopping_.load() || !unplug_requested_; });
            continue;
        }
        // While the pause lasts, the listener is not polled: the waiting client would make it
        // readable at once and the loop would spin. Waiting in slices keeps ended connections
        // being collected and plug requests being followed.
        if (Clock::now() < listen_again) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(kPollSliceMs),
                              [&] { return stopping_.load() || unplug_requested_ != unplugged_; });
            continue;
        }
        short events = 0;
        if (sockets::poll_one(listen_fd_, POLLIN, kPollSliceMs, &events) <= 0 ||
            (events & POLLIN) == 0) {
            continue;
        }
        // Nonblocking, because send_all() and serve() count on try-again errors to return to their
        // sliced waits.
        const int fd = sockets::accept_from(listen_fd_, true);
        if (fd < 0) {
            if (sockets::out_of_resources(sockets::last_error())) {
                // The client stays in the backlog until a connection ends and frees a descriptor.
                accept_pause = accept_pause.count() == 0
                                   ? kFirstAcceptPause
                                   : std::min(2 * accept_pause, kLongestAcceptPause);
                // Refusals in a row pause 50, 100, 200, 400, 800 and then 1000 ms; one successful
                // accept starts the series over.
                listen_again = Clock::now() + accept_pause;
            }
            continue;
        }
        accept_pause = std::chrono::milliseconds(0);
        take_connection(fd);
    }
    // Every connection's thread ends within a poll slice once its socket is shut down.
    std::list<Connection> remaining;
    {
        std::lock_guard lock(mutex_);
        for (Connection& connection : connections_) {
            if (connection.fd >= 0) {
                sockets::shut_down(connection.fd);
            }
        }
        // Splicing moves the list nodes without relocating them, so the references held by the
        // running threads stay valid. The joins come after the lock is released, since each thread
        // needs mutex_ to finish.
        remaining.splice(remaining.end(), connections_);
    }
    for (Connection& connection : remaining) {
        connection.thread.join();
    }
}

void LoopbackCardServer::take_connection(int fd) {
    // Counts a refused client as both accepted and closed by the card. It locks mutex_, so the
    // paths below unlock before calling it.
    const auto refuse = [&] {
        sockets::close_socket(fd);
        {
            std::lock_guard lock(mutex_);
            ++accepted_;
        }
        count_card_close();
    };
    if (close_on_accept_) {
        refuse();
        return;
    }
    // Without this, the system could hold back small pieces and merge them, and a reply split by
    // Delivery would not leave as separate sends.
    sockets::set_no_delay(fd);
    std::unique_lock lock(mutex_);
    // Connections that are done but not yet joined do not count towards the limit.
    const auto serving_now = std::count_if(connections_.begin(), connections_.end(),
                                           [](const Connection& c) { return !c.done; });
    if (static_cast<std::size_t>(serving_now) >= kMaxConnections) {
        lock.unlock();
        refuse();
        return;
    }
    // The thread keeps a reference to this element, which a std::list leaves in place while others
    // come and go.
    Connection& connection = connections_.emplace_back();
    connection.fd = fd;
    try {
        // Started with mutex_ held: the new thread cannot set done before this assignment is
        // complete, so whoever sees done can join thread.
        connection.thread = std::thread([this, &connection] { serve(connection); });
    } catch (const std::system_error&) {
        // No thread to be had: the client is turned away like one over the limit.
        connections_.pop_back();
        lock.unlock();
        refuse();
        return;
    }
    ++accepted_;
    lock.unlock();
    changed_.notify_all();
}

void LoopbackCardServer::forget_ended_connections() {
    std::list<Connection> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            const auto next = std::next(it);
            if (it->done) {
                ended.splice(ended.end(), connections_, it);
            }
            it = next;
        }
    }
    for (Connection& connection : ended) {
        connection.thread.join();
    }
}

// Bytes gather in pending until request_length() finds a whole request, so a request may arrive in
// fragments or several in one read. The loop ends on a stop, the client's end or a close by the
// card, and the closing block settles which one is counted.
void LoopbackCardServer::serve(Connection& connection) {
    const int fd = connection.fd;  // closed by this thread alone, at the end
    Bytes pending;
    bool closed_by_client = false;
    bool closed_by_card = false;
    auto last_heard = Clock::now();
    while (!stopping_ && !closed_by_client && !closed_by_card) {
        if (sockets::poll_one(fd, POLLIN, kPollSliceMs) <= 0) {
            const std::chrono::milliseconds idle_timeout{idle_timeout_ms_.load()};
            // Checked only after a slice without data, so the close can come about one slice later
            // than the timeout. Zero or a negative value turns it off.
            closed_by_card =
                idle_timeout.count() > 0 && Clock::now() - last_heard >= idle_timeout;
            continue;
        }
        std::uint8_t chunk[4096];
        const long got = sockets::receive_some(fd, chunk, sizeof chunk);
        if (got < 0 && sockets::try_again(sockets::last_error())) {
            continue;
        }
        if (got <= 0) {
            closed_by_client = true;
            break;
        }
        pending.insert(pending.end(), chunk, chunk + got);
        last_heard = Clock::now();
        bool keep = true;
        // Answers every complete request already read before reading more, which keeps the replies
        // in request order.
        while (keep && !stopping_) {
            const std::size_t length = request_length(pending);
            if (length == 0) {
                break;
            }
            // request_length() must not return more than pending holds, as the copy and the erase
            // both trust it.
            Bytes request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                ++requests_received_;
                if (requests_.size() > kKeptRequests) {
                    requests_.pop_front();
                }
            }
            changed_.notify_all();
            // Called without the lock, so a slow answer holds up no other connection. It runs even
            // when the reply will be held back, so the request still has its effect on the card.
            const Reply reply = respond(request);
            bool held_back = false;
            std::function<void(const ServedRequest&)> trace;
            {
                std::lock_guard lock(mutex_);
                if (unanswered_left_ > 0) {
                    --unanswered_left_;
                    held_back = true;
                }
                trace = trace_;
            }
            if (!held_back) {
                keep = deliver(fd, reply);
            }
            if (trace) {
                trace(ServedRequest{request,
                                    held_back ? std::nullopt : std::optional<Bytes>(reply.bytes)});
            }
            // A slow delivery is the card's time, not the client's silence.
            last_heard = Clock::now();
        }
        // Tested once the complete requests are taken out, so only an unfinished one counts.
        // Exactly 65536 bytes are still allowed; one more closes the connection.
        closed_by_card = !keep || pending.size() > kMaxPending;
    }
    {
        std::lock_guard lock(mutex_);
        if (connection.dropped_by_card) {
            // The end the client seemed to make was the unplug's shutdown.
            closed_by_client = false;
            closed_by_card = true;
        }
        if (closed_by_card) {
            sockets::shut_down(fd);
        }
        sockets::close_socket(fd);
        connection.fd = -1;
        // Once stopping, the accepting thread's own shutdown looks like a client's end, so neither
        // counter is touched.
        if (!stopping_) {
            closed_by_client_ += closed_by_client ? 1 : 0;
            closed_by_card_ += closed_by_card ? 1 : 0;
        }
        // From here another thread may move this element out of the list and join, so nothing
        // after this block touches connection.
        connection.done = true;
    }
    changed_.notify_all();
}

}  // namespace velquor::sim
