/*
 * Reduces one pass of events to those whose effect outlasts it. Each event maps to a key for the
 * state it replaces, or to nothing; a single forward walk remembers the newest index per key and
 * clears the flag of the one before.
 */
#include "app/window/event_coalescing.h"

#include <type_traits>
#include <unordered_map>

namespace velquor::app {

namespace {

template <typename E>
constexpr bool overwrites =
    std::is_same_v<E, ev::Relay> || std::is_same_v<E, ev::Mask> ||
    std::is_same_v<E, ev::Successful> || std::is_same_v<E, ev::Errors> ||
    std::is_same_v<E, ev::Status> || std::is_same_v<E, ev::BaudChangeProgress> ||
    std::is_same_v<E, ev::TcpRelay> || std::is_same_v<E, ev::TcpMask> ||
    std::is_same_v<E, ev::TcpSuccessful> || std::is_same_v<E, ev::TcpErrors> ||
    std::is_same_v<E, ev::TcpHealth> || std::is_same_v<E, ev::TcpStatus> ||
    std::is_same_v<E, ev::InputMask> || std::is_same_v<E, ev::InputStatus>;

}  // namespace

std::optional<std::uint64_t> overwritten_state(const Event& event) {
    // The kind fills the upper 32 bits and a mask's row the lower: kind 2, row 3 gives
    // 0x200000003. The row's cast to 32 bits keeps a negative index from spilling into the kind.
    const auto kind = static_cast<std::uint64_t>(event.index()) << 32;
    return std::visit(
        [kind](const auto& e) -> std::optional<std::uint64_t> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::Mask>) {
                // Each row has its own mask.
                return kind | static_cast<std::uint32_t>(e.card_index);
            } else if constexpr (overwrites<E>) {
                return kind;
            } else {
                return std::nullopt;
            }
        },
        event);
}

std::vector<bool> events_to_apply(const std::deque<Event>& pass) {
    std::vector<bool> apply(pass.size(), true);
    std::unordered_map<std::uint64_t, std::size_t> latest;
    for (std::size_t i = 0; i < pass.size(); ++i) {
        if (const auto key = overwritten_state(pass[i])) {
            const auto [it, first] = latest.try_emplace(*key, i);
            // Keys A, B, A give false, true, true: the third event clears index 0 and takes its
            // place.
            if (!first) {
                apply[it->second] = false;
                it->second = i;
            }
        }
    }
    return apply;
}

}  // namespace velquor::app
