#pragma once
// The frame trace: what the links put on the wire and took off it, for a person who wants to see
// the traffic. The RTU transactions report each request they send, each chunk they read and what
// their reply search made of the bytes; both Ethernet clients report each request and each reply.
//
// A link reports through a FrameTap that its front end owns. While nothing is attached to the tap
// a report is one load and one branch: no clock is read and nothing is copied. An observer is
// called on the thread of the link that reports, possibly on several threads at once (the window
// runs an RTU and an Ethernet worker side by side), so it must be thread-safe, quick (it runs
// inside the request's time-out) and must not throw.
//
//   FrameTap tap;                        // owned by the front end, outlives every worker
//   settings.trace = &tap;               // handed to the links
//   tap.attach(&my_observer);            // from now on frames arrive at my_observer.on_frame
//   tap.attach(nullptr);                 // off again

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/bytes.h"

namespace velquor {

enum class FrameLink : std::uint8_t { rtu, modbus_tcp, text };

// What a traced run of bytes is. `sent` and `received` are the traffic itself; the others are the
// RTU reply search's verdict on bytes already reported as received: the frame it took as the
// answer, or bytes it passed over and why.
enum class FrameKind : std::uint8_t {
    sent,
    received,
    reply,       // the frame taken as the answer to the request
    echo,        // the request itself, handed back by the adapter
    noise,       // bytes that start no frame for the ID asked
    other_id,    // a whole frame with a good CRC from another slave ID
    late_reply,  // a reply that came after its request had timed out, or that nobody asked for
};

// The stable names of the links and kinds ("rtu", "modbus_tcp", "text"; "sent", "received",
// "reply", "echo", "noise", "other_id", "late_reply"), as the command line's JSON carries them.
std::string_view frame_link_name(FrameLink link);
std::string_view frame_kind_name(FrameKind kind);

// One traced run of bytes as the link reports it; the bytes are the link's own and valid only
// during the call.
struct FrameView {
    std::chrono::system_clock::time_point time;
    FrameLink link;
    FrameKind kind;
    std::span<const std::uint8_t> bytes;
};

// The same, kept.
struct TracedFrame {
    std::chrono::system_clock::time_point time;
    FrameLink link = FrameLink::rtu;
    FrameKind kind = FrameKind::sent;
    Bytes bytes;

    static TracedFrame of(const FrameView& view) {
        return {view.time, view.link, view.kind, Bytes(view.bytes.begin(), view.bytes.end())};
    }
};

class FrameObserver {
  public:
    virtual ~FrameObserver() = default;
    virtual void on_frame(const FrameView& frame) noexcept = 0;
};

class FrameTap {
  public:
    FrameTap() = default;
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    // The tap of a link nobody traces; nothing can be attached to it.
    static const FrameTap& none();
    // Who sees the frames from now on; nullptr: nobody. The observer must outlive every report
    // that may still be running when it is detached, so a front end keeps it as long as the tap.
    void attach(FrameObserver* observer) noexcept {
        observer_.store(observer, std::memory_order_release);
    }
    bool attached() const noexcept { return observer_.load(std::memory_order_acquire) != nullptr; }

    void report(FrameLink link, FrameKind kind,
                std::span<const std::uint8_t> bytes) const noexcept {
        if (FrameObserver* observer = observer_.load(std::memory_order_acquire)) [[unlikely]] {
            observer->on_frame({std::chrono::system_clock::now(), link, kind, bytes});
        }
    }

  private:
    std::atomic<FrameObserver*> observer_{nullptr};
};

// The bytes of a text as the wire carries them.
inline std::span<const std::uint8_t> wire_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `tap`, or the tap nobody traces when there is none.
inline const FrameTap& tap_or_none(const FrameTap* tap) {
    return tap != nullptr ? *tap : FrameTap::none();
}

}  // namespace velquor
