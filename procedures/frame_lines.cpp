/*
 * Turns one traced frame into the strings the front ends show. describe_frame formats the time,
 * names the link and the kind, then lets the link decide how the bytes are printed and which
 * decoder explains them; FrameLine::text joins the result into one line. The only state kept
 * between calls is the UTC offset time_of_day caches per thread, so concurrent callers share
 * nothing.
 */
#include "procedures/frame_lines.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <limits>

#include "net/frame_meaning.h"
#include "rtu/frame_meaning.h"

namespace velquor {

namespace {

const char* link_words(FrameLink link) {
    switch (link) {
        case FrameLink::rtu:
            return "RTU";
        case FrameLink::modbus_tcp:
            return "Modbus TCP";
        case FrameLink::text:
            return "Texto";
    }
    // A value that no case names ends here, so the line still has a word in this place.
    return "?";
}

const char* kind_words(FrameKind kind) {
    switch (kind) {
        case FrameKind::sent:
            return "TX";
        case FrameKind::received:
            return "RX";
        case FrameKind::reply:
            return "respuesta";
        case FrameKind::echo:
            return "eco";
        case FrameKind::noise:
            return "ruido";
        case FrameKind::other_id:
            return "otro ID";
        case FrameKind::late_reply:
            return "tardía";
    }
    return "?";
}

std::string time_of_day(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto utc_ms = duration_cast<milliseconds>(time.time_since_epoch());
    // floor rounds towards minus infinity where a cast would round towards zero: -1 ms belongs to
    // second -1, not 0.
    const auto second = floor<seconds>(utc_ms);
    // Asking for the offset from UTC reads the time zone, and a fast walk decodes tens of
    // thousands of frames a second: it is asked once a second per thread, as it only changes on
    // a whole second.
    thread_local seconds offset_second{std::numeric_limits<seconds::rep>::min()};
    thread_local seconds offset{0};
    // The minimum start value matches no real second, so the first call on a thread fetches the
    // offset.
    if (second != offset_second) {
        offset = seconds(QDateTime::fromSecsSinceEpoch(second.count()).offsetFromUtc());
        offset_second = second;
    }
    const auto local = utc_ms + offset;
    // Taking off the whole days leaves the time since local midnight: 90061007 ms less one day is
    // 3661007 ms, printed as 01:01:01.007.
    const hh_mm_ss day(local - floor<days>(local));
    // The text takes 12 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(day.hours().count()),
                  static_cast<int>(day.minutes().count()), static_cast<int>(day.seconds().count()),
                  static_cast<int>(day.subseconds().count()));
    return text;
}

}  // namespace

std::string FrameLine::text() const {
    std::string line = "[" + time + "] " + link + " " + kind;
    line += " " + bytes;
    // A frame without a meaning loses the separator too.
    if (!meaning.empty()) {
        line += " | " + meaning;
    }
    return line;
}

FrameLine describe_frame(const TracedFrame& frame) {
    // Every kind but sent, an echo included, reaches the decoders as not coming from the PC.
    const bool from_pc = frame.kind == FrameKind::sent;
    FrameLine line{time_of_day(frame.time), link_words(frame.link), kind_words(frame.kind), {}, {}};
    switch (frame.link) {
        case FrameLink::rtu:
            line.bytes = hex_dump(frame.bytes);
            line.meaning = rtu::rtu_frame_meaning(frame.bytes, from_pc);
            break;
        case FrameLink::modbus_tcp:
            line.bytes = hex_dump(frame.bytes);
            line.meaning = modbus_tcp_frame_meaning(frame.bytes, from_pc);
            break;
        case FrameLink::text:
            line.bytes = escaped_text(frame.bytes);
            line.meaning = text_line_meaning(frame.bytes, from_pc);
            break;
    }
    return line;
}

}  // namespace velquor
