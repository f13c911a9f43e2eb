/*
 * Scripted bytes reach the waiting buffer only through bytes_waiting(), so read() returns nothing
 * that a poll has not already delivered.
 */
#include "scripted_port.h"

#include <chrono>
#include <thread>

#include "common/errors.h"

namespace velquor::rtu::testing {

std::size_t ScriptedPort::bytes_waiting() {
    ++polls_;
    if (!script_.empty()) {
        waiting_.insert(waiting_.end(), script_.front().begin(), script_.front().end());
        script_.pop_front();
    }
    // Checked after the script step, so a poll that delivers bytes returns without sleeping.
    if (waiting_.empty() && waits_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return waiting_.size();
}

Bytes ScriptedPort::read(std::size_t n) {
    ++reads_;
    // A short read instead of blocking: with 3 bytes waiting, read(8) returns those 3.
    const std::size_t take = std::min(n, waiting_.size());
    Bytes out(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(take));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(take));
    return out;
}

void ScriptedPort::write(const Bytes& data) {
    if (write_failure_) {
        const std::string text = *write_failure_;
        // Copied first because the reset destroys the text; the failure hits one write, which
        // stays out of calls_.
        write_failure_.reset();
        throw SerialPortError(text);
    }
    calls_.push_back("write " + hex_dump(data));
}

void ScriptedPort::clear_input() {
    calls_.push_back("clear_input");
    // Script entries not yet polled survive and still arrive afterwards.
    waiting_.clear();
}

void ScriptedPort::set_baud_rate(int baud_rate) {
    calls_.push_back("set_baud_rate " + std::to_string(baud_rate));
    baud_rate_ = baud_rate;
}

}  // namespace velquor::rtu::testing
