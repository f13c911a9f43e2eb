/*
 * Moves the groups of cards to the target rate one after another under one serial lease, and
 * records how far each card got. UnifyRun::run updates a map of card states as it goes and throws
 * on the first failure. unify_worker catches that, has the map turned into the ID lists of the
 * finish event, and only then words the error from those lists. The finish event is therefore
 * filled on success, stop and failure alike.
 */
#include "procedures/unify_worker.h"

#include <algorithm>
#include <exception>
#include <map>

#include "common/errors.h"
#include "procedures/log_texts.h"
#include "procedures/rtu_workers.h"
#include "rtu/frames.h"

namespace velquor {

namespace {

// in_place must stay first: a card missing from the map gets the zero value, which has to mean
// that nothing was sent to it.
enum class Left { in_place, moved, unconfirmed };

// Keeps references only, so the settings, channels and result must outlive it.
class UnifyRun {
  public:
    UnifyRun(const UnifySettings& settings, StopSignal& stop, EventChannel& events,
             UnifyEventChannel& unify_events, ev::UnifyFinished& result)
        : settings_(settings),
          stop_(stop),
          events_(events),
          unify_events_(unify_events),
          result_(result) {}

    void run(SharedSerialPort::Lease& lease) {
        const int target = settings_.target_baud;
        for (const UnifyGroup& group : unify_groups(settings_)) {
            // Also checked before the first group, but not after the last, so the final check
            // still runs then. A stop returns normally, with neither success nor error posted.
            if (stop_.is_set()) {
                result_.stopped_before = group.baud_rate;
                return;
            }
            // Declared outside the try so the handler can read what was filled in before the
            // throw.
            BusMove move;
            try {
                move_bus_locked(lease, events_, settings_.port, group.baud_rate, target,
                                group.cards, move);
            } catch (...) {
                // Without a broadcast the cards are still at their old rate and stay in_place;
                // after it, any of them may have changed.
                if (move.broadcast_sent) {
                    mark(group.cards, Left::unconfirmed);
                }
                throw;
            }
            // The order matters: all are marked unconfirmed, then the confirmed ones overwritten.
            // With cards 1, 2 and 3 and confirmed IDs 1 and 3, card 2 stays unconfirmed.
            mark(group.cards, Left::unconfirmed);
            for (const int id : move.check.confirmed_ids) {
                left_[id] = Left::moved;
            }
            if (!move.check.failures.empty()) {
                throw RuntimeError(bus_move_failure(move, target));
            }
            unify_events_.put(ev::UnifyGroupMoved{group.baud_rate, target, slave_ids(group.cards)});
        }
        rtu::SerialPort& port = lease.open(settings_.port, target);
        const CodeCheck check =
            check_codes(port, unify_all_cards(settings_), rtu::RS485_BAUD_CODE.at(target),
                        "Verificacion final", events_);
        // The map is not touched here, so cards confirmed in their group are still reported as
        // moved.
        if (!check.failures.empty()) {
            throw RuntimeError("No todas las tarjetas responden a " + std::to_string(target) +
                               " bit/s: " + check.failure_detail());
        }
        unify_events_.put(ev::UnifySuccess{target, check.confirmed_ids});
    }

    // Where each card was left, in card order; the cards found at the target are in no list.
    void tell_where_cards_are() {
        for (const auto& found : settings_.cards) {
            const int id = found.card.slave_id;
            if (found.baud_rate == settings_.target_baud) {
                continue;
            }
            switch (left_[id]) {
                case Left::moved:
                    result_.moved_ids.push_back(id);
                    break;
                case Left::unconfirmed:
                    result_.unconfirmed_ids.push_back(id);
                    break;
                case Left::in_place:
                    result_.unmoved_ids.push_back(id);
                    break;
            }
        }
    }

  private:
    void mark(const std::vector<CardConfig>& cards, Left left) {
        for (const auto& card : cards) {
            left_[card.slave_id] = left;
        }
    }

    const UnifySettings& settings_;
    StopSignal& stop_;
    EventChannel& events_;
    UnifyEventChannel& unify_events_;
    ev::UnifyFinished& result_;
    std::map<int, Left> left_;
};

}  // namespace

void unify_worker(const UnifySettings& settings, SharedSerialPort& serial, StopSignal& stop,
                  EventChannel& events, UnifyEventChannel& unify_events) {
    ev::UnifyFinished result;
    result.baud_rate = settings.target_baud;
    UnifyRun run(settings, stop, events, unify_events, result);
    std::string failure;
    try {
        // The lease ends with the try block, before the closing events are posted.
        auto lease = serial.lock();
        run.run(lease);
    } catch (const std::exception& e) {
        failure = baud_change_failure_text(e);
    }
    // Must precede unify_failure_text, which receives these lists, and the move of `result` into
    // the channel.
    run.tell_where_cards_are();
    if (!failure.empty()) {
        result.failed = true;
        unify_events.put(ev::UnifyError{unify_failure_text(failure, result)});
    }
    unify_events.put(std::move(result));
}

}  // namespace velquor
