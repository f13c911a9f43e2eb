#pragma once
// The Ethernet outputs tab aimed at a simulated relay card of either protocol on 127.0.0.1: the
// card seen through what the tests need of it (its mask, the masks written to it, a few faults),
// and a fixture that aims the tab at it and waits, bounded, for a walk or an action to end.
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::app::testing {

inline constexpr int WALK_DEADLINE_MS = 15000;
inline constexpr int MANUAL_DEADLINE_MS = 8000;

// One simulated relay card of either protocol, seen through what the tests need of it.
class RelayCard {
  public:
    explicit RelayCard(bool text) {
        if (text) {
            text_ = std::make_unique<sim::TextTcpCard>(sim::TextCardKind::relay);
        } else {
            modbus_ = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::relay);
        }
    }

    bool text() const { return text_ != nullptr; }
    const sim::LoopbackCardServer& server() const {
        return text_ ? static_cast<const sim::LoopbackCardServer&>(*text_) : *modbus_;
    }
    sim::LoopbackCardServer& server() {
        return text_ ? static_cast<sim::LoopbackCardServer&>(*text_) : *modbus_;
    }
    sim::TextTcpCard& text_card() { return *text_; }
    sim::ModbusTcpCard& modbus_card() { return *modbus_; }

    int mask() const { return text_ ? text_->mask() : modbus_->coils(); }
    void set_mask(int mask) {
        if (text_) {
            text_->set_mask(std::uint8_t(mask));
        } else {
            modbus_->set_coils(std::uint8_t(mask));
        }
    }

    // The relay masks written to the card, in order.
    std::vector<int> writes() const {
        std::vector<int> masks;
        if (text_) {
            for (const std::string& command : text_->commands()) {
                if (command.rfind("MASK ", 0) == 0) {
                    masks.push_back(std::stoi(command.substr(5)));
                }
            }
            return masks;
        }
        for (const Bytes& adu : modbus_->requests()) {
            if (is_write(adu)) {
                masks.push_back(adu[13]);
            }
        }
        return masks;
    }

    // The next write of `mask` gets no answer; the card still carries it out.
    void leave_write_unanswered_once(int mask) {
        if (text_) {
            const std::string command = "MASK " + std::to_string(mask);
            text_->set_faults({.delivery = {.silent = true},
                               .when = [command](std::string_view c) { return c == command; },
                               .times = 1});
        } else {
            modbus_->set_faults(
                {.delivery = {.silent = true},
                 .when =
                     [mask](const Bytes& adu) { return is_modbus_write(adu) && adu[13] == mask; },
                 .times = 1});
        }
    }

    // Writes of `mask` are answered `delay_ms` late.
    void delay_writes_of(int mask, int delay_ms) {
        const sim::Delivery late{.delay = std::chrono::milliseconds(delay_ms)};
        if (text_) {
            const std::string command = "MASK " + std::to_string(mask);
            text_->set_faults(
                {.delivery = late, .when = [command](std::string_view c) { return c == command; }});
        } else {
            modbus_->set_faults({.delivery = late, .when = [mask](const Bytes& adu) {
                                     return is_modbus_write(adu) && adu[13] == mask;
                                 }});
        }
    }

    // Whether a request as the card received it writes the relay mask.
    bool is_write(const Bytes& request) const {
        if (text_) {
            return std::string(request.begin(), request.end()).rfind("MASK ", 0) == 0;
        }
        return is_modbus_write(request);
    }

  private:
    // FC15 of the eight coils: MBAP (7), function, address (2), quantity (2), byte count, value.
    static bool is_modbus_write(const Bytes& adu) { return adu.size() >= 14 && adu[7] == 0x0F; }

    std::unique_ptr<sim::TextTcpCard> text_;
    std::unique_ptr<sim::ModbusTcpCard> modbus_;
};

class OutputsCardsTest : public AppTest {
  protected:
    OutputsTab& tab() { return app->outputs; }

    // The protocol switch first (it brings its own port), then the card's address.
    void aim_at(const RelayCard& card, const QString& timeout_ms = QStringLiteral("400")) {
        probe(tab()).network_protocol_var.set(card.text() ? TEXT : MODBUS);
        TabProbe::network_selection_changed(tab());
        probe(tab()).tcp_host_var.set(QString::fromStdString(card.server().host()));
        probe(tab()).tcp_port_var.set(QString::number(card.server().port()));
        probe(tab()).tcp_timeout_var.set(timeout_ms);
    }

    bool walk_ended(int deadline_ms = WALK_DEADLINE_MS) {
        return wait_until([this] { return !probe(tab()).tcp_sequence_running; }, deadline_ms);
    }

    // A manual start disables the read button; the finish event enables it again.
    bool manual_ended() {
        return wait_until([this] { return probe(tab()).tcp_read_button->isEnabled(); },
                          MANUAL_DEADLINE_MS);
    }

    bool log_has(const QString& entry) const {
        const QStringList lines = log();
        return std::any_of(lines.begin(), lines.end(),
                           [&entry](const QString& line) { return line.endsWith(entry); });
    }
    QStringList log() const { return pane_lines(probe(app->outputs).tcp_log); }
};

}  // namespace velquor::app::testing
