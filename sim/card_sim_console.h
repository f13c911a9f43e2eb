#pragma once
// The commands a person types to velquor-card-sim while it runs, and the card they act on.
//
//   mask [ID] N    relays of the card (ID on the RTU bus), N decimal or 0x hexadecimal
//   inputs N       inputs of an input card
//   health ok|error  what the card reports about its output driver or its inputs
//   quiet N        the next N requests are carried out but get no reply
//   unplug / plug  off the line (connections dropped, nothing answered) and back
//   status         the card's state now
//   help           this list
//
// Each command is answered with one line starting "OK " or "ERROR " (help and status: several).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::sim {

// A command the card cannot carry out; the message is the user's.
struct CommandRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A running simulated card (or RTU bus) as the typed commands see it. Each operation returns the
// text of its acknowledgement (without "OK ") or throws CommandRefused.
class RunningCard {
  public:
    virtual ~RunningCard() = default;

    // What follows READY: the pty path or the TCP port.
    virtual std::string ready_text() const = 0;
    virtual std::vector<std::string> status() const = 0;
    // The help lines of the commands that depend on the kind of card.
    virtual std::vector<std::string> help_lines() const = 0;

    virtual std::string set_mask(std::optional<int> slave_id, std::uint8_t mask) = 0;
    virtual std::string set_inputs(std::uint8_t mask);
    virtual std::string set_health(bool ok);
    virtual std::string leave_unanswered(std::size_t count) = 0;
    virtual std::string unplug() = 0;
    virtual std::string plug() = 0;
};

// The acknowledgement of "quiet N", for every kind of card.
std::string unanswered_text(std::size_t count);

// Carries out one typed line and returns what to print: one line, or several for help and
// status; empty for a blank line.
std::string run_typed_command(RunningCard& card, std::string_view line);

}  // namespace velquor::sim
