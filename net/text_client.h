#pragma once
// VelquorTextClient: the client of the cards' line-oriented text protocol on TCP (port 5000 by
// default). One command line out ("STATUS\r\n"), one reply line back, one request at a time.
//
// A reply is accepted only when it is one ASCII line of at most MAX_REPLY bytes (line feed and any
// trailing white space included), with nothing but white space after its first line feed, that
// begins "OK ". A line beginning "ERR " is the card's refusal.
//
// Connection rule: every socket failure, time-out or invalid reply met inside send_command closes
// the connection before the error leaves, because the byte stream can no longer be trusted to be
// in step. Errors found after send_command returned (missing tokens, a mask not echoed, a faulty
// output driver) leave it open; callers drop it after any failure anyway.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/wait_time.h"
#include "net/device_status.h"
#include "net/relay_client.h"
#include "net/text_reply.h"

namespace velquor {

class BlockingTcpConnection;

class VelquorTextClient final : public RelayClient {
  public:
    static constexpr std::size_t MAX_COMMAND = 63;
    static constexpr std::size_t MAX_REPLY = text_reply::MAX_REPLY;
    static constexpr int DEFAULT_PORT = 5000;
    static constexpr Seconds DEFAULT_TIMEOUT_S{1.5};

    // ValueError "Host, puerto o timeout invalido" when host is empty or only white space, port is
    // outside 1 to 65535 or timeout_s is not above 0. Opens nothing.
    explicit VelquorTextClient(std::string host, int port = DEFAULT_PORT,
                               Seconds timeout_s = DEFAULT_TIMEOUT_S);
    ~VelquorTextClient() override;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    // Connect time-out, and the overall deadline of each request.
    Seconds timeout_s() const { return timeout_s_; }

    // Also switches no-delay on, so each short command leaves at once.
    void connect() override;
    void close() noexcept override;
    bool is_connected() const override { return sock_ != nullptr; }
    void set_abort(const RequestAbort* abort) override { abort_ = abort; }
    void set_frame_tap(const FrameTap* tap) override { tap_ = &tap_or_none(tap); }

    // Sends one command (1 to MAX_COMMAND characters, codes 32 to 126; else ValueError, nothing
    // sent) followed by CR LF and returns the reply line without its line end; it always begins
    // "OK ". The whole request, send included, must finish within timeout_s of the call.
    std::string send_command(std::string_view command);

    // The value of the reply's one relay-mask token ("MASK=" and ASCII digits, 0 to 255, starting
    // at the line's start or after a space and ending at its end or before a space). Raises
    // NetworkError unless there is exactly one such token with a value in range.
    static int response_mask(std::string_view response);

    // Sends "STATUS". The description is the whole reply line.
    DeviceStatus read_device_status() override;
    // Sends "STATUS"; a faulty output driver raises NetworkError.
    int read_relay_mask() override;
    // Sends "MASK {mask}" (0 to 255, else ValueError and nothing sent); the reply must echo it.
    void write_relay_mask(std::int64_t mask) override;
    // Sends "STATUS"; the mask read must equal expected_mask in full.
    int verify_relay_mask(std::int64_t expected_mask) override;
    std::optional<DeviceStatus> last_status_with_mask() const override { return last_status_; }

  private:
    std::string host_;
    int port_;
    Seconds timeout_s_;
    const RequestAbort* abort_ = nullptr;
    const FrameTap* tap_ = &FrameTap::none();
    std::unique_ptr<BlockingTcpConnection> sock_;
    std::optional<DeviceStatus> last_status_;
};

}  // namespace velquor
