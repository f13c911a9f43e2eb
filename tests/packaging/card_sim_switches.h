#pragma once
// What velquor-card-sim's own parser accepts, as the measure for its completion and its manual
// page: the kinds of card its usage names, and for each kind the switches that start a card.

#include <set>
#include <string>

namespace velquor::testing {

// "rtu", "modbus-relay", ...: every kind the usage text names that the parser takes.
std::set<std::string> card_sim_kinds();

// Every "--word" the usage text and the hand-written part of the manual page mention.
std::set<std::string> card_sim_switch_candidates();

// The switches of `kind` (without --help and --version) with which the parser starts a card, given
// a plausible value when the switch takes one.
std::set<std::string> card_sim_switches(const std::string& kind);

}  // namespace velquor::testing
