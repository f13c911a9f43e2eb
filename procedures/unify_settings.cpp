/*
 * Builds the data a bus-wide rate change works from, doing no input or output. The cards of a scan
 * get their rows in unify_cards, then unify_settings refuses them or wraps them in a record. From
 * that record unify_groups picks the cards that still have to move, while unify_all_cards keeps
 * those already at the target too.
 */
#include "procedures/unify_settings.h"

#include <algorithm>
#include <set>

#include "rtu/frames.h"

namespace velquor {

std::vector<UnifyGroup> unify_groups(const UnifySettings& settings) {
    std::vector<UnifyGroup> groups;
    for (const auto& found : settings.cards) {
        if (found.baud_rate == settings.target_baud) {
            continue;
        }
        // The linear search keeps first-seen order. With target 9600 and cards at 19200, 9600,
        // 4800 and 19200, the result is 19200 with the first and fourth cards, then 4800 with the
        // third.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const UnifyGroup& g) {
            return g.baud_rate == found.baud_rate;
        });
        if (group == groups.end()) {
            groups.push_back({found.baud_rate, {}});
            // push_back may reallocate and invalidate the iterator, so it is taken again.
            group = std::prev(groups.end());
        }
        group->cards.push_back(found.card);
    }
    return groups;
}

std::vector<CardConfig> unify_all_cards(const UnifySettings& settings) {
    std::vector<CardConfig> cards;
    for (const auto& found : settings.cards) {
        cards.push_back(found.card);
    }
    return cards;
}

std::vector<UnifyCard> unify_cards(const std::vector<ev::ScanCard>& found) {
    std::vector<UnifyCard> cards;
    for (const auto& card : found) {
        // The size is read before the card is added, so rows start at 0.
        cards.push_back({{static_cast<int>(cards.size()), card.slave_id}, card.baud_rate});
    }
    return cards;
}

Validated<UnifySettings> unify_settings(const std::string& port, int target_baud,
                                        const std::vector<UnifyCard>& cards) {
    const std::string title = unify_title(target_baud);
    const auto is_bus_rate = [](int rate) { return rtu::RS485_BAUD_CODE.contains(rate); };
    if (!is_bus_rate(target_baud)) {
        return ValidationFailure{
            title, std::to_string(target_baud) + " bit/s no es una velocidad del bus RS485."};
    }
    if (cards.empty()) {
        return ValidationFailure{title, "No hay tarjetas encontradas que llevar a " +
                                            std::to_string(target_baud) + " bit/s."};
    }
    std::set<int> seen;
    for (const auto& found : cards) {
        // insert yields false in `second` when the ID is already in the set.
        if (!seen.insert(found.card.slave_id).second) {
            return ValidationFailure{
                "ID duplicado",
                "El ID " + std::to_string(found.card.slave_id) +
                    " se encontro mas de una vez; una sola orden moveria a las dos tarjetas."};
        }
        if (!is_bus_rate(found.baud_rate)) {
            return ValidationFailure{title, "El ID " + std::to_string(found.card.slave_id) +
                                                " respondio a " + std::to_string(found.baud_rate) +
                                                " bit/s, que no es una velocidad del bus RS485."};
        }
    }
    // Cards all at the target are accepted too: they form no group, and the run is just the final
    // check.
    return UnifySettings{port, target_baud, cards};
}

std::string unify_title(int target_baud) {
    return "Llevar todas a " + std::to_string(target_baud) + " bit/s";
}

}  // namespace velquor
