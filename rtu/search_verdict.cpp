/*
 * Walks the bytes a reply scan held, front to back, and splits them into consecutive runs for the
 * frame trace. At each offset it looks first for the frame already taken, then for a whole frame
 * with a good CRC, and otherwise steps one byte on. Bytes stepped over gather into a noise run,
 * which goes out just before the next frame or at the end, so the trace keeps the order of
 * arrival.
 */
#include "rtu/search_verdict.h"

#include <array>

#include "rtu/frames.h"

namespace velquor::rtu {

namespace {

struct Found {
    std::size_t size = 0;
    bool request = false;
};

// The whole frame with a good CRC that starts at `at`, if any: a request or a reply of the
// functions this bus carries, or an exception reply.
std::optional<Found> whole_frame_at(std::span<const std::uint8_t> held, std::size_t at) {
    // Keeps the read of the function byte inside the span; the full length of each candidate is
    // checked again before its CRC.
    if (at + 4 > held.size()) {
        return std::nullopt;
    }
    const std::uint8_t function = held[at + 1];
    const auto byte = [&](std::size_t offset) -> std::optional<std::size_t> {
        if (at + offset < held.size()) {
            return held[at + offset];
        }
        return std::nullopt;
    };
    // Two slots, because one function byte can open both a request and a reply. The CRC decides
    // between them, and the first slot wins when both would fit.
    std::array<std::optional<Found>, 2> candidates{};
    if (function == FC_READ_HOLDING_REGISTERS) {
        candidates[0] = Found{8, true};
        if (const auto count = byte(2)) {
            candidates[1] = Found{5 + *count, false};
        }
    } else if (function == FC_WRITE_SINGLE_REGISTER) {
        // A normal function-06 reply repeats its request byte for byte, so it counts as a request
        // here too.
        candidates[0] = Found{8, true};
    } else if (function == FC_WRITE_MULTIPLE_COILS) {
        // The byte count of a function-15 request sits at offset 6: one data byte gives 9 + 1 = 10
        // bytes in all.
        if (const auto count = byte(6)) {
            candidates[0] = Found{9 + *count, true};
        }
        candidates[1] = Found{8, false};
    } else if ((function & EXCEPTION_BIT) != 0) {
        candidates[0] = Found{5, false};
    }
    for (const auto& candidate : candidates) {
        if (candidate && at + candidate->size <= held.size() &&
            has_valid_crc(
                Bytes(held.begin() + static_cast<std::ptrdiff_t>(at),
                      held.begin() + static_cast<std::ptrdiff_t>(at + candidate->size)))) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

void report_search_verdict(const FrameTap& tap, std::span<const std::uint8_t> held,
                           std::uint8_t slave_id, std::optional<TakenFrame> taken) {
    if (taken && taken->start == 0 && taken->size == held.size()) {
        return;
    }
    // The stretch from noise_from up to `at` is what has not been reported yet. With 12 stray
    // bytes around a reply taken at 3 with size 7, the runs are 3 of noise, the reply, and 2 of
    // noise.
    std::size_t noise_from = 0;
    std::size_t at = 0;
    const auto flush_noise = [&] {
        if (noise_from < at) {
            tap.report(FrameLink::rtu, FrameKind::noise, held.subspan(noise_from, at - noise_from));
        }
    };
    while (at < held.size()) {
        if (taken && at == taken->start) {
            flush_noise();
            tap.report(FrameLink::rtu, FrameKind::reply, held.subspan(at, taken->size));
            at += taken->size;
            noise_from = at;
            continue;
        }
        const auto found = whole_frame_at(held, at);
        // A frame that would run into the one taken is not one: the taken frame starts inside it.
        if (!found || (taken && at < taken->start && at + found->size > taken->start)) {
            // Single steps, and no jump across taken->start, make `at` land exactly on the taken
            // frame, which the equality test above relies on.
            ++at;
            continue;
        }
        FrameKind kind = FrameKind::late_reply;
        // Tested before the slave ID, which may itself be the broadcast address.
        if (held[at] == BROADCAST_ADDRESS) {
            kind = found->request ? FrameKind::echo : FrameKind::other_id;
        } else if (held[at] != slave_id) {
            kind = FrameKind::other_id;
        } else if (found->request) {
            kind = FrameKind::echo;
        }
        flush_noise();
        tap.report(FrameLink::rtu, kind, held.subspan(at, found->size));
        at += found->size;
        noise_from = at;
    }
    flush_noise();
}

}  // namespace velquor::rtu
