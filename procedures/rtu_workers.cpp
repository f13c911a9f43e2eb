/*
 * Runs three bus jobs as worker bodies: the relay walk, a single manual write and a bus-wide baud
 * change. Each worker takes the serial lease, turns what the job throws into an error event and
 * then puts its finish event. The walk lives in SequenceRun, which shares one StopSignal and one
 * WalkTally with the retry helper; the tally is made outside the try block, so the finish event
 * can tell what was proved even after a throw. The baud change goes through run_baud_change and
 * move_bus_locked, which reads the cards' codes before and after the broadcast. is_bus_failure
 * separates expected errors from surprises throughout.
 */
#include "procedures/rtu_workers.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/pause.h"
#include "common/wait_time.h"
#include "procedures/log_texts.h"
#include "procedures/relay_write_retries.h"
#include "rtu/frames.h"
#include "rtu/transactions.h"

namespace velquor {

namespace {

// The failures an RTU transaction is expected to meet on a real bus: no reply, a wrong reply, a
// port fault. Everything else is a bug or a surprise and is reported as such.
bool is_bus_failure(const std::exception& e) {
    // Casting pointers gives null on a mismatch, where casting references would throw. Types
    // derived from these three match too.
    return dynamic_cast<const TimeoutError*>(&e) != nullptr ||
           dynamic_cast<const RuntimeError*>(&e) != nullptr ||
           dynamic_cast<const SerialPortError*>(&e) != nullptr;
}

std::string unexpected(const std::exception& e) {
    return "Error inesperado: " + error_text(e);
}

// A reply that came after its time-out was drained from the line and thrown away; the log names
// it after the attempt's own line, so a card that lags behind is told from a silent one.
void log_late_reply(const std::exception& e, const std::string& who, EventChannel& events) {
    // Callers pass whatever they caught, after logging it themselves; an error of another type
    // adds nothing to the log.
    if (const auto* late = dynamic_cast<const LateReplyError*>(&e)) {
        events.put(ev::Log{who + ": respuesta tardia descartada: " + late->late_reply()});
    }
}

// Takes no stop signal, so the waits of a baud change run to their end once started.
void plain_wait(Seconds time) {
    pause_for(bounded_wait(time));
}

// One relay walk in progress: its open port, what it reports and the tally of what it proved.
class SequenceRun {
  public:
    SequenceRun(const SequenceSettings& settings, rtu::SerialPort& port, StopSignal& stop,
                EventChannel& events, WalkTally& tally)
        : settings_(settings), port_(port), stop_(stop), events_(events), tally_(tally) {}

    // Set by fail() and read by sequence_worker once run() returns. When both flags are true, the
    // failure decides the ending.
    bool fatal_failure = false;
    // The cycles ended on a stop signal (the user's or, after a fatal failure, the walk's own).
    bool ended_on_stop = false;

    void run() {
        events_.put(ev::Status{"Secuencia en ejecucion"});
        // Needs no result check: if a card cannot be prepared, fail() sets the stop signal and the
        // loop below ends before its first cycle.
        initial_switch_off();
        for (;;) {
            if (stop_.is_set()) {
                ended_on_stop = true;
                break;
            }
            run_cycle();
            if (stop_.is_set()) {
                ended_on_stop = true;
                break;  // the cycle in progress is not counted
            }
            // Counted only after the second stop check. With repeat on and a cycle_limit of 3 the
            // walk ends after the third count; a limit of 0 means no limit, and with repeat off
            // one cycle ends it.
            const std::int64_t cycles = tally_.count_cycle();
            events_.put(ev::Cycles{cycles});
            if (!settings_.repeat ||
                (settings_.cycle_limit > 0 && cycles >= settings_.cycle_limit)) {
                break;
            }
        }
        // Reached from each way out of the loop, a fatal failure included, so cards are still
        // switched off when the walk broke down. An exception that leaves the loop skips it.
        if (settings_.turn_off_on_stop) {
            final_switch_off();
        }
    }

    // Writes `mask` with the walk's retries (write_with_retries): one write, confirmed by the
    // card's reply, per attempt.
    bool send_with_retries(const CardConfig& card, int mask, const std::string& description) {
        const std::string who = description + ", ID " + std::to_string(card.slave_id);
        // The callbacks that write_with_retries works through: it decides when to try again, while
        // this struct does the write and reports it. It holds references to locals of this call,
        // so it must not outlive the call.
        struct Write {
            SequenceRun& run;
            const CardConfig& card;
            int mask;
            const std::string& who;

            // Failure is told by the exception that write_relay_mask throws, so the return value
            // is true whenever there is one.
            bool attempt() {
                rtu::write_relay_mask(run.port_, card.slave_id, static_cast<unsigned>(mask));
                return true;
            }
            bool retried(const std::exception& e) { return is_bus_failure(e); }
            void confirmed(WalkCount writes, const std::optional<std::string>& log) {
                run.events_.put(ev::Successful{writes});
                run.events_.put(ev::Mask{card.index, mask});
                if (log) {
                    run.events_.put(ev::Log{*log});
                }
            }
            // The attempt's own line goes out before the late reply's, so the log reads in the
            // order things happened.
            void failed(WalkCount errors, const std::string& log, const std::exception& e) {
                run.events_.put(ev::Errors{errors});
                run.events_.put(ev::Log{log});
                log_late_reply(e, who, run.events_);
            }
            // Gives the tally the final result of the whole write, with its number of attempts,
            // whereas the two callbacks above report along the way.
            void ended(bool confirmed, int attempts) {
                run.tally_.write_done(card.index, mask, attempts, confirmed);
            }
        } write{*this, card, mask, who};
        return write_with_retries(stop_, tally_, mask, who, write);
    }

  private:
    static std::string row(const CardConfig& card) { return std::to_string(card.index + 1); }

    // Ends the walk by setting the shared stop signal rather than by throwing, so the loops unwind
    // through their normal stop checks and the switch-offs on the way out still get their turn.
    void fail(const std::string& text) {
        fatal_failure = true;
        tally_.failure(text);
        events_.put(ev::Fatal{text});
        stop_.set();
    }

    void initial_switch_off() {
        // Deliberately blind to a stop: every card must start from all relays off.
        for (const auto& card : settings_.cards) {
            // The first card that fails ends the preparation, leaving later cards unwritten here;
            // the final pass, when asked for, still tries them.
            if (!send_with_retries(card, 0, "Apagado inicial de tarjeta " + row(card))) {
                fail("No se pudo preparar la tarjeta " + row(card) + ", ID " +
                     std::to_string(card.slave_id) + ".");
                return;
            }
        }
    }

    void run_cycle() {
        // Progress runs across all cards of one cycle: with eight relays, two cards give 32 / 2 =
        // 16 steps, and the second card's first relay is step 9. Both start afresh each cycle.
        const int total = static_cast<int>(settings_.cards.size()) * RELAY_COUNT;
        int step = 0;
        for (const auto& card : settings_.cards) {
            if (stop_.is_set()) {
                return;
            }
            for (int bit = 0; bit < RELAY_COUNT; ++bit) {
                // Breaks instead of returning, so that a stop in the middle of a card still
                // reaches the switch-off below the loop.
                if (stop_.is_set()) {
                    break;
                }
                ++step;
                const std::string description =
                    "Tarjeta " + row(card) + ", " + relay_name(bit) + "/bit " + std::to_string(bit);
                events_.put(ev::Relay{card.index, card.slave_id, bit, step, total});
                // Only one bit is set, so bit 0 writes 1 and bit 3 writes 8; each write also
                // clears the bit of the relay before it.
                if (!send_with_retries(card, 1 << bit, description)) {
                    // With the stop signal already set, a write that did not succeed counts as
                    // part of stopping, not as a fault of the card.
                    if (!stop_.is_set()) {
                        fail("Secuencia detenida: " + description + " fallo tres veces.");
                    }
                    break;
                }
                // The pause doubles as a stop check: a true result ends this card's steps at once
                // instead of moving on to the next relay.
                if (stop_.wait(settings_.pause_s)) {
                    break;
                }
            }
            // However the card's steps ended, its relays go off before the next card.
            if (!send_with_retries(card, 0, "Apagado de tarjeta " + row(card))) {
                // When a relay step has already failed, the stop signal is set, so a failed
                // switch-off after it does not replace the first reason with its own.
                if (!stop_.is_set()) {
                    fail("No se pudo apagar la tarjeta " + row(card) + ", ID " +
                         std::to_string(card.slave_id) + ".");
                }
                return;
            }
        }
    }

    // One write per card, no retries and no counters: a last look that everything is off.
    void final_switch_off() {
        for (const auto& card : settings_.cards) {
            // The try block is inside the loop so that one card that does not answer does not keep
            // the others from being switched off. Errors that are not bus failures still leave the
            // pass.
            try {
                rtu::write_relay_mask(port_, card.slave_id, 0);
                tally_.final_switch_off_done(card.index, true);
                events_.put(ev::Mask{card.index, 0});
            } catch (const std::exception& e) {
                if (!is_bus_failure(e)) {
                    throw;
                }
                // An unconfirmed switch-off goes to the tally and the log only; it does not set
                // fatal_failure, so a completed walk still ends as completed.
                tally_.final_switch_off_done(card.index, false);
                events_.put(ev::Log{"No se confirmo apagado final del ID " +
                                    std::to_string(card.slave_id) + ": " + error_text(e)});
                log_late_reply(e, "Apagado final, ID " + std::to_string(card.slave_id), events_);
            }
        }
    }

    // All five are references, so their owners must outlive the run. The port comes from the
    // lease, which sequence_worker declares before the run and so releases after it.
    const SequenceSettings& settings_;
    rtu::SerialPort& port_;
    StopSignal& stop_;
    EventChannel& events_;
    WalkTally& tally_;
};

// Starts one outcome per card, in settings order, with just the index and ID filled in; the rest
// keeps its defaults.
std::vector<CardOutcome> card_outcomes(const std::vector<CardConfig>& cards) {
    std::vector<CardOutcome> out;
    for (const auto& card : cards) {
        out.push_back({.index = card.index, .id = card.slave_id});
    }
    return out;
}

// A card may report any number, so the code is checked against the table before it is used as an
// index: 0 gives the first rate, while -1 or 8 in a table of eight gives "codigo -1" or "codigo
// 8".
std::string reported_rate(int code) {
    if (code >= 0 && code < static_cast<int>(rtu::RS485_BAUD_RATES.size())) {
        return std::to_string(rtu::RS485_BAUD_RATES[static_cast<std::size_t>(code)]);
    }
    return "codigo " + std::to_string(code);
}

void run_baud_change(SharedSerialPort& serial, EventChannel& events, const std::string& port_name,
                     int current_baud, int target_baud, const std::vector<CardConfig>& cards) {
    auto lease = serial.lock();
    BusMove move;
    move_bus_locked(lease, events, port_name, current_baud, target_baud, cards, move);
    // Cards that failed the post-check come back as data, not as an exception; throwing here sends
    // them down the same path to BaudChangeError as the earlier failures.
    if (!move.check.failures.empty()) {
        throw RuntimeError(bus_move_failure(move, target_baud));
    }
    events.put(ev::BaudChangeSuccess{target_baud, move.check.confirmed_ids});
}

}  // namespace

void move_bus_locked(SharedSerialPort::Lease& lease, EventChannel& events,
                     const std::string& port_name, int current_baud, int target_baud,
                     const std::vector<CardConfig>& cards, BusMove& move) {
    // Both codes are looked up before the port is opened, so a lookup that throws leaves the bus
    // untouched.
    const int current_code = rtu::RS485_BAUD_CODE.at(current_baud);
    const int target_code = rtu::RS485_BAUD_CODE.at(target_baud);
    rtu::SerialPort& port = lease.open(port_name, current_baud);

    // Every card must confirm the current rate before anything is sent. One that cannot be read,
    // or that holds another code, ends the move while the bus is still as it was.
    for (const auto& card : cards) {
        const int code = read_code_with_retries(port, card, "Comprobacion previa", events);
        if (code != current_code) {
            throw RuntimeError("El ID " + std::to_string(card.slave_id) + " reporta " +
                               reported_rate(code) + ", no " + std::to_string(current_baud) +
                               " baudios. No se envio ningun cambio.");
        }
    }
    events.put(ev::BaudChangeProgress{"Velocidad actual confirmada en " +
                                      std::to_string(cards.size()) + " tarjeta(s)."});

    // With equal rates there is no broadcast and no port switch; the cards are simply read a
    // second time below, and broadcast_sent stays false.
    if (current_baud != target_baud) {
        rtu::broadcast_baud_change(port, target_baud);
        // Recorded before the settle time and the port switch, so a throw from either still leaves
        // the caller knowing that the order went out.
        move.broadcast_sent = true;
        plain_wait(rtu::BAUD_CHANGE_SETTLE_S);
        try {
            rtu::set_serial_baud(port, target_baud);
        } catch (const std::exception& e) {
            // From here the cards have been sent the new rate while the port may still be at the
            // old one, so the message tells the user to select the new rate and verify again.
            if (!dynamic_cast<const ValueError*>(&e) && !dynamic_cast<const SerialPortError*>(&e)) {
                throw;
            }
            throw RuntimeError(
                "La orden ya fue enviada a las relevadoras, pero el puerto " + port_name +
                " no pudo cambiar a " + std::to_string(target_baud) +
                ". Seleccione esa velocidad e intente verificar nuevamente: " + error_text(e));
        }
        events.put(ev::BaudActive{target_baud});
        events.put(ev::BaudChangeProgress{"Orden enviada; verificando a " +
                                          std::to_string(target_baud) + " baudios..."});
    }
    move.check = check_codes(port, cards, target_code, "Verificacion posterior", events);
}

std::string baud_change_failure_text(const std::exception& e) {
    // ValueError is added here because a value out of range is an ordinary refusal for a bus move,
    // though not a failure of the bus worth retrying.
    const bool expected = is_bus_failure(e) || dynamic_cast<const ValueError*>(&e) != nullptr;
    return expected ? error_text(e) : unexpected(e);
}

std::string bus_move_failure(const BusMove& move, int target_baud) {
    const std::string detail = move.check.failure_detail();
    if (move.broadcast_sent) {
        return "El cambio a " + std::to_string(target_baud) +
               " fue enviado, pero no pudo confirmarse en todas las tarjetas: " + detail;
    }
    return "No se pudo confirmar el baud: " + detail;
}

CodeCheck check_codes(rtu::SerialPort& port, const std::vector<CardConfig>& cards, int code,
                      const std::string& phase, EventChannel& events) {
    CodeCheck check;
    for (const auto& card : cards) {
        try {
            const int read = read_code_with_retries(port, card, phase, events);
            if (read == code) {
                check.confirmed_ids.push_back(card.slave_id);
            } else {
                check.failures.push_back("ID " + std::to_string(card.slave_id) +
                                         " devolvio codigo " + std::to_string(read));
            }
        } catch (const RuntimeError& e) {
            // A card that could not be read becomes one more entry and the loop goes on, so the
            // result covers all cards. Errors that read_code_with_retries does not turn into
            // RuntimeError may still pass through.
            check.failures.push_back(error_text(e));
        }
    }
    return check;
}

std::string CodeCheck::failure_detail() const {
    std::string detail;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // The separator goes before each entry but the first: two failures give "a; b", one gives
        // "a", and none gives an empty text.
        detail += (i ? "; " : "") + failures[i];
    }
    return detail;
}

void sequence_worker(const SequenceSettings& settings, SharedSerialPort& serial, StopSignal& stop,
                     EventChannel& events) {
    WalkTally tally(card_outcomes(settings.cards), settings.turn_off_on_stop);
    bool fatal_failure = false;
    bool ended_on_stop = false;
    // Unlike SequenceRun::fail, this leaves the stop signal alone: it is used once the run is
    // already over.
    const auto fatal = [&](const std::string& text) {
        fatal_failure = true;
        tally.failure(text);
        events.put(ev::Fatal{text});
    };
    try {
        auto lease = serial.lock();
        rtu::SerialPort& port = lease.open(settings.port, settings.baud_rate);
        // Until the port opens no card is written to, so none can be left on.
        tally.cards_reached();
        SequenceRun run(settings, port, stop, events, tally);
        run.run();
        fatal_failure = run.fatal_failure;
        ended_on_stop = run.ended_on_stop;
    } catch (const SerialPortError& e) {
        // The first lease was released when the exception left the try block, so the lock can be
        // taken again here. Closing makes the next operation open the port anew.
        try {
            auto lease = serial.lock();
            lease.close();
        } catch (const std::exception&) {
            // The port is forgotten either way; the open error is the one worth showing.
        }
        fatal(port_error_entry(settings.port, error_text(e)));
    } catch (const std::exception& e) {
        fatal(unexpected(e));
    }
    // The order of the tests matters: a fatal failure inside the walk also sets ended_on_stop, and
    // must still be reported as failed.
    const WalkEnding ending = fatal_failure   ? WalkEnding::failed
                              : ended_on_stop ? WalkEnding::stopped
                                              : WalkEnding::completed;
    events.put(ev::SequenceFinished{fatal_failure, tally.finish(ending)});
}

void manual_worker(SharedSerialPort& serial, EventChannel& events, const std::string& port_name,
                   int baud_rate, int card_index, int slave_id, int mask) {
    try {
        {
            // The inner block ends the lease before the success event is put, so whoever reacts to
            // the event does not find the port still held by this command.
            auto lease = serial.lock();
            rtu::SerialPort& port = lease.open(port_name, baud_rate);
            rtu::write_relay_mask(port, slave_id, static_cast<unsigned>(mask));
        }
        events.put(ev::ManualSuccess{card_index, slave_id, mask});
    } catch (const std::exception& e) {
        // Decides both the wording and the flag in ManualError: a bus failure shows its own
        // message, anything else gets the "Error inesperado" prefix.
        const bool on_the_bus = is_bus_failure(e);
        events.put(ev::ManualError{card_index, slave_id, on_the_bus ? error_text(e) : unexpected(e),
                                   on_the_bus});
        if (on_the_bus) {
            log_late_reply(
                e, "Tarjeta " + std::to_string(card_index + 1) + ", ID " + std::to_string(slave_id),
                events);
        }
    }
    events.put(ev::ManualFinished{});
}

void baud_change_worker(SharedSerialPort& serial, EventChannel& events,
                        const std::string& port_name, int current_baud, int target_baud,
                        const std::vector<CardConfig>& cards) {
    try {
        // The lease lives inside this call, so it is released before either the error event or the
        // finish event is put.
        run_baud_change(serial, events, port_name, current_baud, target_baud, cards);
    } catch (const std::exception& e) {
        events.put(ev::BaudChangeError{baud_change_failure_text(e)});
    }
    events.put(ev::BaudChangeFinished{});
}

int read_code_with_retries(rtu::SerialPort& port, const CardConfig& card, const std::string& phase,
                           EventChannel& events) {
    std::string last_message;
    for (int attempt = 1; attempt <= MAX_RETRIES; ++attempt) {
        try {
            // The first good read returns at once, whatever code it holds; comparing the code is
            // left to the caller, so a wrong code is not retried.
            return rtu::read_holding_register(port, card.slave_id, rtu::BAUD_RATE_REGISTER);
        } catch (const std::exception& e) {
            if (!is_bus_failure(e)) {
                throw;
            }
            last_message = error_text(e);
            const std::string who = phase + ", ID " + std::to_string(card.slave_id);
            events.put(ev::Log{who + ", intento " + std::to_string(attempt) + "/" +
                               std::to_string(MAX_RETRIES) + ": " + last_message});
            log_late_reply(e, who, events);
        }
        // No wait follows the last attempt, so there is one wait fewer than there are attempts.
        if (attempt < MAX_RETRIES) {
            plain_wait(RETRY_DELAY_S);
        }
    }
    // Carries only the last attempt's message; the earlier ones are in the log. Being a
    // RuntimeError, it is what check_codes collects per card and what ends the pre-check of a
    // move.
    throw RuntimeError("ID " + std::to_string(card.slave_id) +
                       " no pudo verificarse: " + last_message);
}

}  // namespace velquor
