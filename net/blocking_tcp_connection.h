#pragma once
// One TCP client connection driven in blocking style on the thread that opened it; no event loop
// is needed. Both Ethernet clients sit on top of it.
//
// On POSIX systems Qt's socket only resolves the name and connects (its connect time-out, name
// lookup and error texts); the traffic then runs on the plain descriptor, a send, a poll() and a
// receive per request, without Qt's wake-ups of its event machinery. Elsewhere, or with
// VELQUOR_QT_IO, Qt's socket carries the traffic too (waitFor... calls). Both read ahead at most
// read_buffer_limit bytes, keeping the rest in the connection.
//
// Failures: a time-out of the connect, a send or a receive raises TimeoutError; every other socket
// failure (refused, unknown host, unreachable, reset) raises OsError. Both carry Qt's own text.
// Time-outs are in seconds; a value that is not above 0 (NaN included) means "do not wait at all",
// never "wait forever".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace velquor {

class BlockingTcpConnection {
  public:
    struct Options {
        double connect_timeout_s = 1.0;
        bool no_delay = false;
        // Most bytes taken off the operating system ahead of the reader (0: no limit); what lies
        // beyond stays in the connection until it is read.
        std::size_t read_buffer_limit = 0;
    };

    // Resolves host (name or address) and connects within the time-out.
    BlockingTcpConnection(const std::string& host, std::uint16_t port, Options options);
    // Closes the connection at once; pending output was already flushed by send_all.
    ~BlockingTcpConnection();
    BlockingTcpConnection(const BlockingTcpConnection&) = delete;
    BlockingTcpConnection& operator=(const BlockingTcpConnection&) = delete;

    // Hands every byte to the operating system, waiting at most timeout_s for each flush.
    // Returns false when the peer has closed the connection (a close or reset seen while
    // sending), so the caller reports it like an empty receive.
    [[nodiscard]] bool send_all(std::string_view data, double timeout_s);
    [[nodiscard]] bool send_all(const Bytes& data, double timeout_s);

    // Returns 1 to max_bytes bytes, waiting at most timeout_s for the first of them, or an empty
    // result when the peer closed the connection (the "empty receive" of a plain socket).
    Bytes receive_some(std::size_t max_bytes, double timeout_s);

  private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
};

// Qt wants whole milliseconds as int, where -1 means forever; this maps any seconds value onto
// 0..INT_MAX, rounding up so a short remaining time still waits.
int wait_milliseconds(double seconds);

}  // namespace velquor
