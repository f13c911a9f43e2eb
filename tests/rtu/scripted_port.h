#pragma once
// ScriptedPort: an in-memory SerialPort for the exact byte-timing cases of the reply scanners.
//
// What arrives is scripted per poll, not per time: every bytes_waiting() call takes the next entry
// of the arrival script (an empty entry is a poll at which nothing comes) and makes its bytes
// waiting. When nothing is waiting it sleeps 1 ms like the real ports' wait for input, unless it
// is told never to wait (a port that leaves all pacing to the scanners). Every other operation is
// recorded in calls() as one text
// ("clear_input", "clear_output", "write 01 0F ...", "flush", "set_baud_rate 19200").

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "rtu/serial_port.h"

namespace velquor::rtu::testing {

class ScriptedPort : public SerialPort {
  public:
    explicit ScriptedPort(int baud_rate = 9600) : baud_rate_(baud_rate) {}

    // Bytes that arrive at the next polls, one entry per poll, after those already scripted.
    void arrive(const Bytes& bytes) { script_.push_back(bytes); }
    void arrive_nothing(int polls) {
        for (int i = 0; i < polls; ++i) {
            script_.push_back({});
        }
    }
    // Bytes already waiting before the transaction starts (a clear_input() drops them).
    void preload(const Bytes& bytes) {
        waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    }
    // bytes_waiting() returns at once even when nothing is waiting.
    void never_wait() { waits_ = false; }
    // The next write raises SerialPortError with this text.
    void fail_next_write(const std::string& text) { write_failure_ = text; }

    const std::vector<std::string>& calls() const { return calls_; }
    int polls() const { return polls_; }
    int reads() const { return reads_; }

    std::size_t bytes_waiting() override;
    Bytes read(std::size_t n) override;
    void write(const Bytes& data) override;
    void flush() override { calls_.push_back("flush"); }
    void clear_input() override;
    void clear_output() override { calls_.push_back("clear_output"); }
    int baud_rate() const override { return baud_rate_; }
    void set_baud_rate(int baud_rate) override;
    std::string name() const override { return "scripted"; }
    bool is_open() const override { return true; }
    void close() override { calls_.push_back("close"); }

  private:
    int baud_rate_;
    std::deque<Bytes> script_;
    Bytes waiting_;
    std::vector<std::string> calls_;
    std::optional<std::string> write_failure_;
    int polls_ = 0;
    int reads_ = 0;
    bool waits_ = true;
};

}  // namespace velquor::rtu::testing
