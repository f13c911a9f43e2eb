#include "procedures/scan_worker.h"

#include <set>
#include <utility>

#include "common/errors.h"
#include "procedures/log_texts.h"
#include "rtu/frames.h"
#include "rtu/wire_time.h"

namespace velquor {

namespace {

// The function-03 read of one register and its normal reply.
constexpr std::size_t READ_REQUEST_CHARACTERS = 8;
// Address, function, byte count, two data bytes and two CRC bytes: 1 + 1 + 1 + 2 + 2 = 7.
constexpr std::size_t READ_REPLY_CHARACTERS = 7;

class ScanRun {
  public:
    ScanRun(const ScanSettings& settings, StopSignal& stop, ScanEventChannel& events,
            ev::ScanFinished& result)
        : settings_(settings), stop_(stop), events_(events), result_(result) {}

    void run(SharedSerialPort::Lease& lease) {
        const auto& rates = settings_.baud_rates;
        for (std::size_t r = 0; r < rates.size() && !result_.stopped; ++r) {
            if (!anything_left_to_probe()) {
                break;  // every ID answered: no other rate needs a look
            }
            // Checked before open, so a stop that is already set costs neither a fresh open nor a
            // rate change.
            if (stop_.is_set()) {
                result_.stopped = true;
                break;
            }
            rtu::SerialPort& port = lease.open(settings_.port, rates[r]);
            probe_every_id(port, r);
        }
    }

  private:
    // A refusal counts as an answer too; with `thorough` an ID is tried at each rate even after it
    // answered.
    bool still_to_probe(int slave_id) const {
        return settings_.thorough || !answered_.contains(slave_id);
    }

    bool anything_left_to_probe() const {
        for (const int id : settings_.slave_ids) {
            if (still_to_probe(id)) {
                return true;
            }
        }
        return false;
    }

    void probe_every_id(rtu::SerialPort& port, std::size_t rate_index) {
        const int rate = settings_.baud_rates[rate_index];
        const auto& ids = settings_.slave_ids;
        const auto wait = scan_reply_wait(rate, settings_.margin_s);
        const int total = static_cast<int>(settings_.baud_rates.size() * ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const int id = ids[i];
            if (!still_to_probe(id)) {
                continue;
            }
            if (stop_.is_set()) {
                result_.stopped = true;
                return;
            }
            // The number is the place in the full rate-by-ID grid, not a count of probes made, so
            // skipped IDs leave gaps: with 10 IDs, the fifth ID at the second rate is 1 * 10 + 4 +
            // 1 = 15.
            events_.put(
                ev::ScanProbe{rate, id, static_cast<int>(rate_index * ids.size() + i + 1), total});
            ++result_.probes;
            try {
                const int code =
                    rtu::read_holding_register(port, id, rtu::BAUD_RATE_REGISTER, wait);
                answered_.insert(id);
                result_.cards.push_back({id, rate, code});
                events_.put(ev::ScanFound{id, rate, code});
            } catch (const TimeoutError&) {
                // Nobody listens at this ID and rate.
            } catch (const RuntimeError& e) {
                // An exception or a reply of another shape: something is there, it just did not
                // give its code.
                answered_.insert(id);
                ++result_.refused;
                events_.put(ev::ScanRefused{id, rate, error_text(e)});
            }
        }
    }

    const ScanSettings& settings_;
    StopSignal& stop_;
    ScanEventChannel& events_;
    ev::ScanFinished& result_;
    std::set<int> answered_;
};

}  // namespace

rtu::ReplyWait scan_reply_wait(int baud_rate, Seconds margin_s) {
    const Seconds reply_s = rtu::wire_time_s(READ_REPLY_CHARACTERS, baud_rate) + margin_s;
    // No drain after a silent ID: the scan asks each ID once per rate, so a late reply can only
    // meet a probe of another ID, which does not take it, and a drain would make every silent ID
    // cost a whole reply time-out.
    return {rtu::wire_time_s(READ_REQUEST_CHARACTERS, baud_rate) + reply_s, reply_s,
            Seconds::zero()};
}

void scan_worker(const ScanSettings& settings, SharedSerialPort& serial, StopSignal& stop,
                 ScanEventChannel& events) {
    ev::ScanFinished result;
    try {
        auto lease = serial.lock();
        ScanRun(settings, stop, events, result).run(lease);
    } catch (const SerialPortError& e) {
        result.failed = true;
        // As after a walk's port failure: the next operation opens the port afresh.
        try {
            auto lease = serial.lock();
            lease.close();
        } catch (const std::exception&) {
            // The port is forgotten either way; the failure worth showing is the first.
        }
        events.put(ev::ScanError{port_error_entry(settings.port, error_text(e))});
    } catch (const Error& e) {
        result.failed = true;
        events.put(ev::ScanError{error_text(e)});
    } catch (const std::exception& e) {
        result.failed = true;
        events.put(ev::ScanError{"Error inesperado: " + error_text(e)});
    }
    events.put(std::move(result));
}

}  // namespace velquor
