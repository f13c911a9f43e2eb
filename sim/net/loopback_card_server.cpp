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
#include <stdexcept>
#include <utility>

namespace velquor::sim {

namespace {

constexpr int kPollSliceMs = 20;
// A client that sends this much without completing one request is dropped, which keeps the card's
// memory bounded whatever arrives.
constexpr std::size_t kMaxPending = 64 * 1024;

bool send_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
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
        ::listen(listen_fd_, 16) != 0 ||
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
    thread_ = std::thread([this] { serve(); });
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
    return requests_;
}

std::size_t LoopbackCardServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackCardServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool LoopbackCardServer::wait_for_requests(std::size_t count,
                                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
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

bool LoopbackCardServer::follow_plug(std::vector<Connection>& connections) {
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = unplug_requested_;
        if (wanted == unplugged_) {
            return unplugged_;
        }
    }
    if (wanted) {
        for (const Connection& connection : connections) {
            ::shutdown(connection.fd, SHUT_RDWR);
            ::close(connection.fd);
            count_card_close();
        }
        connections.clear();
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

void LoopbackCardServer::serve() {
    std::vector<Connection> connections;
    while (!stopping_) {
        if (follow_plug(connections)) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(kPollSliceMs),
                              [&] { return stopping_.load() || !unplug_requested_; });
            continue;
        }
        std::vector<pollfd> watched{{listen_fd_, POLLIN, 0}};
        for (const Connection& connection : connections) {
            watched.push_back({connection.fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), kPollSliceMs) <= 0) {
            continue;
        }
        for (std::size_t i = 1; i < watched.size() && !stopping_; ++i) {
            if (watched[i].revents == 0) {
                continue;
            }
            Connection& connection = connections[i - 1];
            std::uint8_t chunk[4096];
            const ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                    continue;
                }
                ::close(connection.fd);
                connection.fd = -1;
                {
                    std::lock_guard lock(mutex_);
                    ++closed_by_client_;
                }
                changed_.notify_all();
                continue;
            }
            connection.pending.insert(connection.pending.end(), chunk, chunk + got);
            bool keep = true;
            while (keep && !stopping_) {
                const std::size_t length = request_length(connection.pending);
                if (length == 0) {
                    break;
                }
                Bytes request(connection.pending.begin(),
                              connection.pending.begin() + static_cast<std::ptrdiff_t>(length));
                connection.pending.erase(
                    connection.pending.begin(),
                    connection.pending.begin() + static_cast<std::ptrdiff_t>(length));
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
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
                    keep = deliver(connection.fd, reply);
                }
                if (trace) {
                    trace(ServedRequest{
                        request, held_back ? std::nullopt : std::optional<Bytes>(reply.bytes)});
                }
            }
            if (keep && connection.pending.size() > kMaxPending) {
                keep = false;
            }
            if (!keep) {
                ::shutdown(connection.fd, SHUT_RDWR);
                ::close(connection.fd);
                connection.fd = -1;
                count_card_close();
            }
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const Connection& c) { return c.fd < 0; }),
                          connections.end());
        if (watched[0].revents & POLLIN) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && close_on_accept_) {
                ::close(fd);
                {
                    std::lock_guard lock(mutex_);
                    ++accepted_;
                }
                count_card_close();
            } else if (fd >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                connections.push_back({fd, {}});
                {
                    std::lock_guard lock(mutex_);
                    ++accepted_;
                }
                changed_.notify_all();
            }
        }
    }
    for (const Connection& connection : connections) {
        ::close(connection.fd);
    }
}

}  // namespace velquor::sim
