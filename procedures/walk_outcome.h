#pragma once
// What a relay walk proved, kept by the walk's own worker as it goes and handed over whole in its
// finish event: for every card and relay how many of its writes went out, how many the card
// confirmed and in how many attempts; the card switch-offs; the final switch-off of each card; how
// the walk ended. The front ends make the test report from it (procedures/walk_report.h) and never
// have to reconstruct a fact from the counters and log lines the walk posts along the way.
//
// A relay counts as confirmed only when every write of it that went out was confirmed; a write
// that a stop cut short before its first attempt never went out and is not counted at all.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "procedures/rtu_settings.h"

namespace velquor {

enum class WalkEnding {
    completed,  // every cycle asked for was walked (one, or the cycle limit)
    stopped,    // a stop request ended the cycles, and nothing failed
    failed,     // a fatal failure ended the walk
};

enum class FinalSwitchOff {
    not_requested,  // the walk was told to leave the relays as they were
    confirmed,
    not_confirmed,  // asked for, and not confirmed (or never reached)
};

// Every count a walk keeps is 64 bits wide: a pause-0 walk left running for days writes billions of
// times, and no run can reach the largest count.
using WalkCount = std::int64_t;

struct RelayOutcome {
    WalkCount writes = 0;            // writes of this relay alone that went out
    WalkCount confirmed_writes = 0;  // of those, the ones the card confirmed
    WalkCount attempts = 0;          // attempts of those writes, failed ones included
    int max_attempts = 0;            // the most attempts one write of it took (1: never retried)

    bool tested() const { return writes > 0; }
    bool confirmed() const { return writes > 0 && confirmed_writes == writes; }
    bool operator==(const RelayOutcome&) const = default;
};

struct CardOutcome {
    int index = 0;  // the RTU card row from 0; 0 for the Ethernet card
    int id = 0;     // the RTU slave ID or the Modbus TCP unit ID; 0 on the text protocol (none)
    std::array<RelayOutcome, RELAY_COUNT> relays{};
    // Switch-offs of the walk itself (before the first cycle, after each card or cycle) that went
    // out, and the confirmed ones; the final switch-off is apart.
    WalkCount switch_offs = 0;
    WalkCount confirmed_switch_offs = 0;
    FinalSwitchOff final_switch_off = FinalSwitchOff::not_requested;

    bool operator==(const CardOutcome&) const = default;
};

struct WalkOutcome {
    std::chrono::system_clock::time_point started_at{};
    std::chrono::system_clock::time_point ended_at{};
    WalkEnding ending = WalkEnding::failed;
    WalkCount cycles = 0;
    WalkCount confirmed_writes = 0;  // the walk's count of confirmed commands
    WalkCount failed_attempts = 0;   // the walk's count of errors
    std::vector<CardOutcome> cards;
    std::vector<std::string> failures;  // the texts of the walk's fatal events, in order
    // The walk got as far as its cards: the RTU port opened, the Ethernet walk set out to connect.
    // Before that nothing was written, so no card can have been left with a relay on.
    bool cards_reached = false;

    // The IDs, in card order, of the cards whose final switch-off was asked for and not confirmed
    // (also when the walk ended before it was made) once the walk had reached them: the cards that
    // may still have a relay on.
    std::vector<int> unconfirmed_switch_off_ids() const;

    bool operator==(const WalkOutcome&) const = default;
};

// The bookkeeping of one walk in progress, kept by its worker thread alone; its counters are the
// ones the walk posts, so the report and the window cannot disagree.
class WalkTally {
  public:
    // Starts the clock. `cards` in walk order, each with its index and ID; their final switch-off
    // is not confirmed until a confirmation says so.
    WalkTally(std::vector<CardOutcome> cards, bool final_switch_off_requested);

    // The walk is about to write to its cards (see WalkOutcome::cards_reached).
    void cards_reached() { outcome_.cards_reached = true; }

    // Counters of the walk; each returns the new count.
    WalkCount count_confirmed_write() { return ++outcome_.confirmed_writes; }
    WalkCount count_failed_attempt() { return ++outcome_.failed_attempts; }
    WalkCount count_cycle() { return ++outcome_.cycles; }

    // One write of the walk has ended after `attempts` attempts (0: it never went out), confirmed
    // or not. A mask with one bit set is that relay's write; mask 0 is a switch-off.
    void write_done(int card_index, int mask, int attempts, bool confirmed);
    // The final switch-off of one card has ended.
    void final_switch_off_done(int card_index, bool confirmed);
    // A fatal failure, in the words of the fatal event that reports it.
    void failure(std::string text);

    // Stops the clock; the whole outcome.
    WalkOutcome finish(WalkEnding ending);

  private:
    CardOutcome* card(int card_index);

    WalkOutcome outcome_;
};

}  // namespace velquor
