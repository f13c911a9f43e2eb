/*
 * Supplies the shared idle tap that tap_or_none falls back on, and maps links and kinds to string
 * literals, so the returned views stay valid for the whole run.
 */
#include "common/frame_trace.h"

namespace velquor {

const FrameTap& FrameTap::none() {
    // Made once, at the first call, even when several threads make it together; being const, it
    // does not accept attach().
    static const FrameTap nobody;
    return nobody;
}

std::string_view frame_link_name(FrameLink link) {
    switch (link) {
        case FrameLink::rtu:
            return "rtu";
        case FrameLink::modbus_tcp:
            return "modbus_tcp";
        case FrameLink::text:
            return "text";
    }
    // Reached only by a value that is no enumerator.
    return "?";
}

std::string_view frame_kind_name(FrameKind kind) {
    switch (kind) {
        case FrameKind::sent:
            return "sent";
        case FrameKind::received:
            return "received";
        case FrameKind::reply:
            return "reply";
        case FrameKind::echo:
            return "echo";
        case FrameKind::noise:
            return "noise";
        case FrameKind::other_id:
            return "other_id";
        case FrameKind::late_reply:
            return "late_reply";
    }
    return "?";
}

}  // namespace velquor
