#include "sim/net/loopback_card_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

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

// accept() refusals that last until some connection ends: retrying at once would only spin.
bool out_of_resources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

LoopbackCardServer::LoopbackCardServer(std::uint16_t listen_port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listen_port);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, static_cast<int>(kMaxConnections)) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("loopback listener: " + reason);
    }
    port_ = ntohs(address.sin_port);
}

LoopbackCardServer::~LoopbackCardServer() {
    stop();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
    }
}

void LoopbackCardServer::start() {
    thread_ = std::thread([this] { accept_connections(); });
}

void LoopbackCardServer::stop() {
    {
        std::lock_guard lock(mutex_);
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

void LoopbackCardServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    requests_received_ = 0;
}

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

void LoopbackCardServer::set_idle_timeout(std::chrono::milliseconds timeout) {
    idle_timeout_ms_ = timeout.count();
}

void LoopbackCardServer::set_close_on_accept(bool close) {
    close_on_accept_ = close;
}

void LoopbackCardServer::set_trace(std::function<void(const ServedRequest&)> trace) {
    std::lock_guard lock(mutex_);
    trace_ = std::move(trace);
}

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

void LoopbackCardServer::request_plug_state(bool unplugged) {
    std::unique_lock lock(mutex_);
    unplug_requested_ = unplugged;
    changed_.notify_all();
    // The serving thread looks at least every poll slice; the bound only guards against a card
    // whose thread is gone.
    changed_.wait_for(lock, std::chrono::seconds(5),
                      [&] { return unplugged_ == unplugged || stopping_.load(); });
}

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
                connection.dropped_by_card = true;
                ::shutdown(connection.fd, SHUT_RDWR);
            }
        }
        changed_.wait(lock, [&] {
            return stopping_.load() || std::all_of(connections_.begin(), connections_.end(),
                                                   [](const Connection& c) { return c.done; });
        });
    }
    // Unplugging drops also the connections the system completed but the card had not taken yet;
    // plugging back in drops those that came while it was unplugged.
    pollfd listener{listen_fd_, POLLIN, 0};
    while (::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            break;
        }
        ::close(fd);
        count_card_close();
    }
    {
        std::lock_guard lock(mutex_);
        unplugged_ = wanted;
    }
    changed_.notify_all();
    return wanted;
}

bool LoopbackCardServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration,
                              [&] { return stopping_.load() || unplug_requested_; });
}

bool LoopbackCardServer::serving() const {
    std::lock_guard lock(mutex_);
    return !stopping_ && !unplug_requested_;
}

bool LoopbackCardServer::send_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // The client is not taking its replies: wait for room a slice at a time, so that a stop or
        // an unplug still ends the wait.
        if (!serving()) {
            return false;
        }
        pollfd watched{fd, POLLOUT, 0};
        ::poll(&watched, 1, kPollSliceMs);
    }
    return true;
}

bool LoopbackCardServer::deliver(int fd, const Reply& reply) {
    const Delivery& how = reply.delivery;
    if (how.silent) {
        return true;
    }
    if (how.delay.count() > 0 && !pause(how.delay)) {
        return false;
    }
    std::size_t size = reply.bytes.size();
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
        forget_ended_connections();
        if (follow_plug()) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(kPollSliceMs),
                              [&] { return stopping_.load() || !unplug_requested_; });
            continue;
        }
        if (Clock::now() < listen_again) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(kPollSliceMs),
                              [&] { return stopping_.load() || unplug_requested_ != unplugged_; });
            continue;
        }
        pollfd listener{listen_fd_, POLLIN, 0};
        if (::poll(&listener, 1, kPollSliceMs) <= 0 || (listener.revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (out_of_resources(errno)) {
                // The client stays in the backlog until a connection ends and frees a descriptor.
                accept_pause = accept_pause.count() == 0
                                   ? kFirstAcceptPause
                                   : std::min(2 * accept_pause, kLongestAcceptPause);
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
                ::shutdown(connection.fd, SHUT_RDWR);
            }
        }
        remaining.splice(remaining.end(), connections_);
    }
    for (Connection& connection : remaining) {
        connection.thread.join();
    }
}

void LoopbackCardServer::take_connection(int fd) {
    const auto refuse = [&] {
        ::close(fd);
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
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::unique_lock lock(mutex_);
    const auto serving_now = std::count_if(connections_.begin(), connections_.end(),
                                           [](const Connection& c) { return !c.done; });
    if (static_cast<std::size_t>(serving_now) >= kMaxConnections) {
        lock.unlock();
        refuse();
        return;
    }
    Connection& connection = connections_.emplace_back();
    connection.fd = fd;
    try {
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

void LoopbackCardServer::serve(Connection& connection) {
    const int fd = connection.fd;  // closed by this thread alone, at the end
    Bytes pending;
    bool closed_by_client = false;
    bool closed_by_card = false;
    auto last_heard = Clock::now();
    while (!stopping_ && !closed_by_client && !closed_by_card) {
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, kPollSliceMs) <= 0) {
            const std::chrono::milliseconds idle_timeout{idle_timeout_ms_.load()};
            closed_by_card =
                idle_timeout.count() > 0 && Clock::now() - last_heard >= idle_timeout;
            continue;
        }
        std::uint8_t chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            closed_by_client = true;
            break;
        }
        pending.insert(pending.end(), chunk, chunk + got);
        last_heard = Clock::now();
        bool keep = true;
        while (keep && !stopping_) {
            const std::size_t length = request_length(pending);
            if (length == 0) {
                break;
            }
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
            ::shutdown(fd, SHUT_RDWR);
        }
        ::close(fd);
        connection.fd = -1;
        if (!stopping_) {
            closed_by_client_ += closed_by_client ? 1 : 0;
            closed_by_card_ += closed_by_card ? 1 : 0;
        }
        connection.done = true;
    }
    changed_.notify_all();
}

}  // namespace velquor::sim
