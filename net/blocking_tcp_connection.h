#pragma once
// One TCP client connection driven in blocking style on the thread that opened it; no event loop
// is needed for the traffic. Both Ethernet clients sit on top of it.
//
// On POSIX systems the connection runs on a plain descriptor: a non-blocking connect and, per
// request, a send, a poll() and a receive, without the wake-ups of Qt's event machinery.
// Elsewhere, or with VELQUOR_QT_IO, Qt's socket carries it (waitFor... calls). Both read ahead at
// most read_buffer_limit bytes, keeping the rest in the connection.
//
// Every wait is bounded. The name lookup and the connect share the connect time-out; each send
// and receive waits at most until the deadline its caller gives (the caller's request as a
// whole). A RequestAbort, when given, ends any of these waits early with AbortedError.
//
// Failures, in the program's Spanish wording (common/system_failures.h): a deadline that passes
// raises TimeoutError; an abort AbortedError; every other socket or lookup failure (refused,
// unknown host, unreachable) OsError.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/wait_time.h"
#include "net/request_abort.h"

namespace velquor {

class BlockingTcpConnection {
  public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        Seconds connect_timeout_s{1.0};
        bool no_delay = false;
        // Most bytes taken off the operating system ahead of the reader (0: no limit); what lies
        // beyond stays in the connection until it is read.
        std::size_t read_buffer_limit = 0;
        // Ends the lookup and the connect early; none: only the time-out does.
        const RequestAbort* abort = nullptr;
    };

    // Looks host up (a name or an address) and connects, trying each address in turn, all
    // within the connect time-out.
    BlockingTcpConnection(const std::string& host, std::uint16_t port, Options options);
    // Closes the connection at once; pending output was already flushed by send_all.
    ~BlockingTcpConnection();
    BlockingTcpConnection(const BlockingTcpConnection&) = delete;
    BlockingTcpConnection& operator=(const BlockingTcpConnection&) = delete;

    // Hands every byte to the operating system by `deadline`. Returns false when the peer has
    // closed the connection (a close or reset seen while sending), so the caller reports it like
    // an empty receive.
    [[nodiscard]] bool send_all(std::string_view data, Clock::time_point deadline,
                                const RequestAbort* abort);
    [[nodiscard]] bool send_all(const Bytes& data, Clock::time_point deadline,
                                const RequestAbort* abort);

    // Returns 1 to max_bytes bytes, waiting for the first of them until `deadline` at the most, or
    // an empty result when the peer closed the connection (the "empty receive" of a plain socket).
    Bytes receive_some(std::size_t max_bytes, Clock::time_point deadline,
                       const RequestAbort* abort);

  private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
};

}  // namespace velquor
