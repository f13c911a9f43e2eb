#pragma once
// Bringing the whole bus to one rate: the settings record, made on the UI thread (or by the
// command line) from the cards a scan found, and the groups the worker moves one after another.

#include <string>
#include <vector>

#include "procedures/events.h"
#include "procedures/rtu_settings.h"
#include "procedures/validation.h"

namespace velquor {

// A card found on the bus and the rate it answered at.
struct UnifyCard {
    CardConfig card;
    int baud_rate = 0;

    bool operator==(const UnifyCard&) const = default;
};

struct UnifySettings {
    std::string port;
    int target_baud = 0;
    std::vector<UnifyCard> cards;  // in card order, distinct IDs, at least one
};

// The cards found at one rate other than the target: one baud change moves them together.
struct UnifyGroup {
    int baud_rate = 0;
    std::vector<CardConfig> cards;  // in card order

    bool operator==(const UnifyGroup&) const = default;
};

// The groups in the order their first card comes among the cards; the cards already at the target
// belong to none.
std::vector<UnifyGroup> unify_groups(const UnifySettings& settings);

// Every card, in card order, whatever its rate: those the final check reads at the target.
std::vector<CardConfig> unify_all_cards(const UnifySettings& settings);

// The cards of a scan, in the order found; each one's row is its place in that order.
std::vector<UnifyCard> unify_cards(const std::vector<ev::ScanCard>& found);

// The record, or the dialog that refuses it: no card, an ID found at two rates (a thorough scan
// finds such pairs, and one broadcast would move both), a rate that is not a bus rate.
Validated<UnifySettings> unify_settings(const std::string& port, int target_baud,
                                        const std::vector<UnifyCard>& cards);

// "Llevar todas a 9600 bit/s": the action, and the title of its question and refusals.
std::string unify_title(int target_baud);

}  // namespace velquor
