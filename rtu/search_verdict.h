#pragma once
// What a reply scan made of the bytes it held, told to the frame trace: the frame it took as the
// reply, and every other run of bytes for what it is. A whole frame with a good CRC is
//   our own echo  when it has a request's layout and the ID asked (or is a broadcast): the adapter
//                 handed the request back;
//   another ID    when it is addressed to any other slave;
//   a late reply  when it is a reply from the ID asked that the scan did not take (one that came
//                 after its own request had timed out, or that answers something else);
// and every byte that starts no such frame is noise, reported as one run per stretch. When the
// bytes held are the reply and nothing else, nothing is told: what was read already shows it.
//
// Only the trace uses this; the scan calls it only while an observer is attached.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/frame_trace.h"

namespace velquor::rtu {

// The part of the held bytes the scan took as the reply.
struct TakenFrame {
    std::size_t start = 0;
    std::size_t size = 0;
};

void report_search_verdict(const FrameTap& tap, std::span<const std::uint8_t> held,
                           std::uint8_t slave_id, std::optional<TakenFrame> taken = std::nullopt);

}  // namespace velquor::rtu
