#pragma once
// What a relay-output card says about itself in one status read, whichever protocol carried it.

#include <string>
#include <utility>

namespace velquor {

// Immutable once made: the accessors are the whole interface, so a status handed to another
// thread (inside an event) can never be changed under the reader's feet.
class DeviceStatus {
  public:
    DeviceStatus(int mask, bool outputs_ok, std::string description)
        : mask_(mask), outputs_ok_(outputs_ok), description_(std::move(description)) {}

    // Relay mask as reported by the card, 0 to 255; bit 0 is K1.
    int mask() const { return mask_; }
    // True when the card reports its output driver healthy. A faulty driver is reported here, not
    // raised: the caller decides what a fault means for its action.
    bool outputs_ok() const { return outputs_ok_; }
    // One line for the technician.
    const std::string& description() const { return description_; }

    friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;

  private:
    int mask_;
    bool outputs_ok_;
    std::string description_;
};

}  // namespace velquor
