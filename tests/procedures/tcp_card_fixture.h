#pragma once
// The Ethernet relay-card workers against a simulated card on 127.0.0.1, by either protocol: the
// fixture hides which card is behind so one test covers both.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/tcp_settings.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "worker_fixture.h"

namespace velquor::testing {

class TcpCardTest : public WorkerTest, public ::testing::WithParamInterface<std::string> {
  protected:
    TcpCardTest() {
        if (modbus()) {
            modbus_card_ = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::relay);
        } else {
            text_card_ = std::make_unique<sim::TextTcpCard>(sim::TextCardKind::relay);
        }
    }
    ~TcpCardTest() override { join(); }

    bool modbus() const { return GetParam() == MODBUS_TCP; }
    const std::string& protocol() const { return GetParam(); }

    sim::LoopbackCardServer& card() {
        return modbus() ? static_cast<sim::LoopbackCardServer&>(*modbus_card_) : *text_card_;
    }

    // Generous enough for a loaded machine; the silence faults wait this long per attempt.
    TcpConnectionSettings connection(Seconds timeout_s = Seconds{1.0}) {
        return {card().host(), card().port(), 1, timeout_s, protocol(), NETWORK_ETHERNET};
    }

    int card_mask() const { return modbus() ? modbus_card_->coils() : text_card_->mask(); }
    void set_card_mask(int mask) {
        if (modbus()) {
            modbus_card_->set_coils(static_cast<std::uint8_t>(mask));
        } else {
            text_card_->set_mask(static_cast<std::uint8_t>(mask));
        }
    }
    void set_outputs_healthy(bool healthy) {
        if (modbus()) {
            modbus_card_->set_holding_register(3, healthy ? 1 : 0);
        } else {
            text_card_->set_io_ok(healthy);
        }
    }

    // The card's requests: on Modbus TCP "status" (FC03), "read" (FC01) and "write {mask}"
    // (FC15); on the text protocol the commands as sent, "MASK {mask}" shown as "write {mask}".
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        if (modbus()) {
            for (const Bytes& adu : modbus_card_->requests()) {
                out.push_back(describe_modbus(adu));
            }
        } else {
            for (const std::string& command : text_card_->commands()) {
                out.push_back(command.starts_with("MASK ") ? "write " + command.substr(5)
                                                           : command);
            }
        }
        return out;
    }

    // The masks written, in order.
    std::vector<int> written_masks() {
        std::vector<int> out;
        for (const std::string& r : requests()) {
            if (r.starts_with("write ")) {
                out.push_back(std::stoi(r.substr(6)));
            }
        }
        return out;
    }

    // Makes the card fail the writes of `mask`: silent (a time-out) `times` times, or refused
    // every time.
    void silence_writes_of(int mask, std::size_t times) {
        if (modbus()) {
            modbus_card_->set_faults(
                {.delivery = {.silent = true}, .when = is_modbus_write_of(mask), .times = times});
        } else {
            text_card_->set_faults(
                {.delivery = {.silent = true}, .when = is_text_write_of(mask), .times = times});
        }
    }
    void refuse_writes_of(int mask) {
        if (modbus()) {
            modbus_card_->set_faults({.exception_code = 0x04, .when = is_modbus_write_of(mask)});
        } else {
            text_card_->set_faults({.refusal = "BUSY", .when = is_text_write_of(mask)});
        }
    }

    // Polls (bounded) until the card's relays show `mask`.
    bool wait_for_card_mask(int mask, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (card_mask() == mask) {
                return true;
            }
            QThread::msleep(1);
        }
        return false;
    }

    std::unique_ptr<sim::ModbusTcpCard> modbus_card_;
    std::unique_ptr<sim::TextTcpCard> text_card_;

  private:
    static std::string describe_modbus(const Bytes& adu) {
        if (adu.size() < 8) {
            return "short";
        }
        switch (adu[7]) {
            case 0x01:
                return "read";
            case 0x03:
                return "status";
            case 0x0F:
                return adu.size() > 13 ? "write " + std::to_string(adu[13]) : "write ?";
            default:
                return "fc " + std::to_string(adu[7]);
        }
    }
    static std::function<bool(const Bytes&)> is_modbus_write_of(int mask) {
        return [mask](const Bytes& adu) {
            return adu.size() > 13 && adu[7] == 0x0F && adu[13] == mask;
        };
    }
    static std::function<bool(std::string_view)> is_text_write_of(int mask) {
        return
            [command = "MASK " + std::to_string(mask)](std::string_view c) { return c == command; };
    }
};

inline std::string protocol_name(const ::testing::TestParamInfo<std::string>& info) {
    return info.param == MODBUS_TCP ? "ModbusTcp" : "TextTcp";
}

}  // namespace velquor::testing
