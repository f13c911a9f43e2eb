/*
 * Plays the card's side of a TCP connection from a script held in memory. Each send opens a new
 * exchange, and each receive takes bytes from the front piece and also appends them to the latest
 * exchange, so a harness can compare a client's result with the bytes it was handed. The script is
 * one static object shared by every connection and outlives them, so a harness has to reset it
 * before each input.
 */
#include "fuzz/scripted_connection.h"

#include <algorithm>
#include <string>

#include "common/errors.h"
#include "common/system_failures.h"
#include "fuzz/fuzz_support.h"
#include "net/blocking_tcp_connection.h"

namespace velquor {

namespace fuzz {

ConnectionScript& connection_script() {
    static ConnectionScript script;
    return script;
}

}  // namespace fuzz

struct BlockingTcpConnection::Socket {
    std::size_t read_buffer_limit = 0;
};

BlockingTcpConnection::BlockingTcpConnection(const std::string&, std::uint16_t, Options options)
    : socket_(std::make_unique<Socket>()) {
    socket_->read_buffer_limit = options.read_buffer_limit;
}

BlockingTcpConnection::~BlockingTcpConnection() = default;

bool BlockingTcpConnection::send_all(std::string_view data, Clock::time_point,
                                     const RequestAbort*) {
    fuzz::connection_script().exchanges.push_back({Bytes(data.begin(), data.end()), {}});
    return true;
}

bool BlockingTcpConnection::send_all(const Bytes& data, Clock::time_point, const RequestAbort*) {
    fuzz::connection_script().exchanges.push_back({Bytes(data.begin(), data.end()), {}});
    return true;
}

Bytes BlockingTcpConnection::receive_some(std::size_t max_bytes, Clock::time_point,
                                          const RequestAbort*) {
    auto& script = fuzz::connection_script();
    // Every receive takes a piece or ends the request, so a client that keeps asking without
    // moving on is a loop that would spin on a real socket too.
    FUZZ_CHECK(++script.receives <= 2 * 65536, "the client kept receiving without an end");
    FUZZ_CHECK(max_bytes > 0, "a receive asked for no bytes");
    FUZZ_CHECK(!script.exchanges.empty(), "a receive before any request was sent");
    // A limit of 0 means no cap. Both bounds are above zero here, so a non-empty piece always
    // yields at least one byte.
    if (socket_->read_buffer_limit > 0) {
        max_bytes = std::min(max_bytes, socket_->read_buffer_limit);
    }
    if (script.pieces.empty()) {
        if (script.closes_after_last_piece) {
            // Empty bytes mean the card closed; no other path returns them.
            return {};
        }
        throw TimeoutError(system_failure_text(SystemFailure::timed_out));
    }
    Bytes& piece = script.pieces.front();
    if (piece.empty()) {
        // Dropped before the throw, or every later receive would time out on this same piece.
        script.pieces.pop_front();
        throw TimeoutError(system_failure_text(SystemFailure::timed_out));
    }
    const std::size_t count = std::min(max_bytes, piece.size());
    Bytes out(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    // A used-up piece must go now, since left empty it would read as a passed deadline. Five bytes
    // asked for three at a time come out as 3, then 2, then the piece is removed.
    if (piece.empty()) {
        script.pieces.pop_front();
    }
    Bytes& received = script.exchanges.back().received;
    received.insert(received.end(), out.begin(), out.end());
    return out;
}

}  // namespace velquor
