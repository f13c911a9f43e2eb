/*
 * Keeps the running tally of a relay walk and closes it into one outcome. The constructor starts
 * the clock and sets up the cards, the calls made during the walk add to their counters, and
 * finish stamps the ending. Cards are found by their own index, not by their position, and a
 * result for an unknown index is dropped.
 */
#include "procedures/walk_outcome.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace velquor {

std::vector<int> WalkOutcome::unconfirmed_switch_off_ids() const {
    std::vector<int> ids;
    if (!cards_reached) {
        return ids;
    }
    for (const auto& card : cards) {
        if (card.final_switch_off == FinalSwitchOff::not_confirmed) {
            ids.push_back(card.id);
        }
    }
    return ids;
}

WalkTally::WalkTally(std::vector<CardOutcome> cards, bool final_switch_off_requested) {
    outcome_.started_at = std::chrono::system_clock::now();
    outcome_.cards = std::move(cards);
    // Overwrites whatever state the given cards carry, so a walk that ends early still shows
    // not_confirmed.
    for (auto& card : outcome_.cards) {
        card.final_switch_off = final_switch_off_requested ? FinalSwitchOff::not_confirmed
                                                           : FinalSwitchOff::not_requested;
    }
}

CardOutcome* WalkTally::card(int card_index) {
    const auto found = std::find_if(outcome_.cards.begin(), outcome_.cards.end(),
                                    [card_index](const auto& c) { return c.index == card_index; });
    return found == outcome_.cards.end() ? nullptr : &*found;
}

void WalkTally::write_done(int card_index, int mask, int attempts, bool confirmed) {
    CardOutcome* c = card(card_index);
    if (c == nullptr || attempts <= 0) {
        return;
    }
    if (mask == 0) {
        ++c->switch_offs;
        c->confirmed_switch_offs += confirmed ? 1 : 0;
        return;
    }
    // Mask 4 has one bit set with two zeros below it, so it lands in relays[2], K3. The upper
    // bound keeps the index inside the array, also for a negative mask, which becomes a large
    // unsigned value.
    const auto bits = static_cast<unsigned>(mask);
    if (std::popcount(bits) != 1 || bits >= (1u << RELAY_COUNT)) {
        return;  // the walks write one relay at a time; nothing else is a relay's write
    }
    RelayOutcome& relay = c->relays[static_cast<std::size_t>(std::countr_zero(bits))];
    ++relay.writes;
    relay.confirmed_writes += confirmed ? 1 : 0;
    // A write confirmed at its third attempt adds 3 here but only 1 to the writes.
    relay.attempts += attempts;
    relay.max_attempts = std::max(relay.max_attempts, attempts);
}

void WalkTally::final_switch_off_done(int card_index, bool confirmed) {
    if (CardOutcome* c = card(card_index)) {
        c->final_switch_off = confirmed ? FinalSwitchOff::confirmed : FinalSwitchOff::not_confirmed;
    }
}

void WalkTally::failure(std::string text) {
    outcome_.failures.push_back(std::move(text));
}

WalkOutcome WalkTally::finish(WalkEnding ending) {
    outcome_.ending = ending;
    outcome_.ended_at = std::chrono::system_clock::now();
    return outcome_;
}

}  // namespace velquor
