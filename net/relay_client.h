#pragma once
// The operations every Ethernet relay-card client offers, so the Ethernet workers can hold a Modbus
// TCP client or a text-protocol client without caring which.
//
// A client owns at most one connection and belongs to the one worker thread that made it: every
// call, the destructor included, happens on that thread (the Qt socket inside is bound to it).
//
// Errors: socket failures are OsError, time-outs TimeoutError, requests cut by an abort
// AbortedError (all in the wording of common/system_failures.h); a reply that is invalid or
// reports a failure is NetworkError (ModbusTcpError for the Modbus client); an argument out of
// range is ValueError.

#include <cstdint>
#include <optional>

#include "common/frame_trace.h"
#include "net/device_status.h"
#include "net/request_abort.h"

namespace velquor {

class RelayClient {
  public:
    RelayClient() = default;
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;
    virtual ~RelayClient() = default;

    // Drops any connection still held, then opens a new one. A failed connect leaves none.
    virtual void connect() = 0;
    // Drops the connection if one is held; afterwards none is held, whatever happened.
    virtual void close() noexcept = 0;
    virtual bool is_connected() const = 0;
    // From now on every wait of this client (connect, name lookup, requests) also ends at this
    // abort's cutoff; none (the start): only at its time-outs. The abort must outlive the client's
    // use of it.
    virtual void set_abort(const RequestAbort* abort) = 0;
    // Where each request and each reply is reported from now on (common/frame_trace.h); none (the
    // start): nowhere. The tap must outlive the client's use of it.
    virtual void set_frame_tap(const FrameTap* tap) = 0;

    virtual DeviceStatus read_device_status() = 0;
    // Relay mask 0 to 255; bit 0 is K1.
    virtual int read_relay_mask() = 0;
    // Returns only once the card confirmed the write.
    virtual void write_relay_mask(std::int64_t mask) = 0;
    // Reads the relays back and returns the mask read, which matched expected_mask.
    virtual int verify_relay_mask(std::int64_t expected_mask) = 0;
    // The status of the last status read whose description names the relay mask, when the
    // protocol's status says it (the text protocol's STATUS line does; Modbus's does not): after a
    // write, the verification's read tells the card's health as it is now.
    virtual std::optional<DeviceStatus> last_status_with_mask() const { return std::nullopt; }
};

}  // namespace velquor
