#pragma once
// ModbusTcpClient: a minimal Modbus TCP client for one relay-output card or one digital-input card
// on one connection. It knows exactly the requests those cards need: FC01 (the eight relay coils),
// FC02 (the eight digital inputs), FC03 (holding registers) and FC15 (the eight relay coils).
//
// Card registers it relies on (PDU addresses): relay card coils 0-7 = K1-K8, holding register 1 =
// the unit ID the card reports, 2 = the TCP port it reports, 3 = output-driver health (1 healthy);
// input card discrete inputs 0-7 = DI1-DI8, holding register 3 = input health (1 healthy).
//
// Errors: an invalid reply, an exception reply, an early close or a missing connection raise
// ModbusTcpError; socket failures, time-outs and cut requests stay OsError / TimeoutError /
// AbortedError, in the program's own wording. The client never closes its connection on an error
// and never reads away the rest of a rejected reply, so after any error the stream is out of
// step: callers drop the connection.
//
// Each request, its send and its whole reply, must end within timeout_s of its start, however
// slowly the reply trickles in; the connect, name lookup included, has timeout_s of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/errors.h"
#include "common/wait_time.h"
#include "net/device_status.h"
#include "net/relay_client.h"

namespace velquor {

class BlockingTcpConnection;

// The input card's reading: bit 0 of mask is DI1; healthy when holding register 3 holds 1.
struct InputIndicators {
    int mask = 0;
    bool healthy = false;
    friend bool operator==(const InputIndicators&, const InputIndicators&) = default;
};

class ModbusTcpClient final : public RelayClient {
  public:
    // Nothing is validated or opened here; the argument types already bound port and unit ID, and
    // the callers check the unit ID range (1 to 247).
    ModbusTcpClient(std::string host, std::uint16_t port, std::uint8_t unit_id, Seconds timeout_s);
    ~ModbusTcpClient() override;

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    std::uint8_t unit_id() const { return unit_id_; }
    Seconds timeout_s() const { return timeout_s_; }

    // The transaction identifier last sent; 0 before the first request. Each request sends
    // (last mod 65535) + 1, so identifiers run 1..65535 and wrap to 1; 0 is never sent. connect and
    // close leave the counter alone.
    std::uint16_t transaction_id() const { return transaction_id_; }
    // Sets the identifier taken as "last sent", for a caller that carries a sequence over.
    void set_transaction_id(std::uint16_t last_sent) { transaction_id_ = last_sent; }

    // Sets no socket option (no-delay stays off).
    void connect() override;
    void close() noexcept override;
    bool is_connected() const override { return sock_ != nullptr; }
    void set_abort(const RequestAbort* abort) override { abort_ = abort; }
    void set_frame_tap(const FrameTap* tap) override { tap_ = &tap_or_none(tap); }

    // FC01, coils 0 to 7.
    int read_relay_mask() override;
    // FC02. start 0..7, quantity 1..8, start + quantity <= 8, else ValueError "Rango de entradas no
    // válido" before anything is sent. Returns the first data byte as received (bits above the
    // quantity are not cleared).
    int read_discrete_inputs(int start = 0, int quantity = 8);
    // FC03.
    std::vector<std::uint16_t> read_holding_registers(std::uint16_t address,
                                                      std::uint16_t quantity);
    // FC15 of coils 0 to 7 with the low 8 bits of mask; larger values are not refused.
    void write_relay_mask(std::int64_t mask) override;
    // FC01; the mask read must equal the low 8 bits of expected_mask (shown in full when not).
    int verify_relay_mask(std::int64_t expected_mask) override;
    // FC03 registers 1 to 3, then FC01 unless the reported unit ID differs from unit_id.
    DeviceStatus read_device_status() override;
    // FC02 inputs 0 to 7, then FC03 registers 0 to 3.
    InputIndicators read_input_indicators();

  private:
    Bytes exchange(const Bytes& request_pdu);
    // Appends exactly `size` more bytes to `gathered`.
    void receive_exact(Bytes& gathered, std::size_t size,
                       std::chrono::steady_clock::time_point deadline);

    std::string host_;
    std::uint16_t port_;
    std::uint8_t unit_id_;
    Seconds timeout_s_;
    std::uint16_t transaction_id_ = 0;
    const RequestAbort* abort_ = nullptr;
    const FrameTap* tap_ = &FrameTap::none();
    std::unique_ptr<BlockingTcpConnection> sock_;
};

}  // namespace velquor
