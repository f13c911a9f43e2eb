// The frame trace's readers over arbitrary bytes: what an RTU frame, a Modbus TCP frame and a text
// line say, the escaped form of a text line, and the reply search's verdict on what it held.
//
// Input: a selector byte (bit 0: the program sent the bytes), the slave ID asked, the start and
// size of the frame taken (two bytes each; taken only when bit 1 of the selector is set, cut to
// what is held), then the bytes.
//
// Properties: an RTU description of four bytes or more judges the CRC as a CRC computed apart
// does, unless it names the bytes as no single frame (then the CRC is bad and they came off the
// line); a Modbus TCP description of a whole header names its transaction ID and unit; the escaped
// text holds printable ASCII only and gives the very bytes back when read; the verdict reports
// every held byte exactly once, in order, and the frame taken as the one reply, or nothing when
// the frame taken is all that was held.

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_trace.h"
#include "fuzz/fuzz_support.h"
#include "net/frame_meaning.h"
#include "rtu/frame_meaning.h"
#include "rtu/search_verdict.h"

namespace {

using velquor::Bytes;
using velquor::FrameKind;
using velquor::fuzz::InputReader;

// The escaped text read back.
Bytes unescaped(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(static_cast<std::uint8_t>(text[i]));
            continue;
        }
        FUZZ_CHECK(i + 1 < text.size(), "a lone backslash at the end: " + text);
        const char code = text[++i];
        if (code == '\\') {
            out.push_back('\\');
        } else if (code == 'r') {
            out.push_back('\r');
        } else if (code == 'n') {
            out.push_back('\n');
        } else if (code == 't') {
            out.push_back('\t');
        } else {
            FUZZ_CHECK(code == 'x' && i + 2 < text.size(), "an unknown escape in " + text);
            out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

class Gather final : public velquor::FrameObserver {
  public:
    void on_frame(const velquor::FrameView& frame) noexcept override {
        if (frame.kind == FrameKind::reply) {
            ++replies;
            reply.assign(frame.bytes.begin(), frame.bytes.end());
        }
        FUZZ_CHECK(!frame.bytes.empty(), "an empty run was reported");
        all.insert(all.end(), frame.bytes.begin(), frame.bytes.end());
    }
    Bytes all;
    Bytes reply;
    int replies = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    const std::uint8_t selector = in.byte();
    const bool from_pc = (selector & 1) != 0;
    const std::uint8_t slave_id = in.byte();
    std::size_t start = in.u16();
    std::size_t length = in.u16();
    const Bytes bytes = in.rest();

    const std::string rtu = velquor::rtu::rtu_frame_meaning(bytes, from_pc);
    FUZZ_CHECK(!rtu.empty(), "no RTU description");
    if (bytes.size() >= 4 && rtu.find("no son una trama sola") == std::string::npos) {
        const bool good = velquor::fuzz::reference_crc(bytes.data(), bytes.size() - 2) ==
                          (bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8);
        FUZZ_CHECK(rtu.ends_with(good ? "· CRC correcto" : "· CRC incorrecto"), rtu);
    } else if (bytes.size() >= 4) {
        FUZZ_CHECK(!from_pc, "a frame the program sent named as no single frame: " + rtu);
    }

    const std::string modbus = velquor::modbus_tcp_frame_meaning(bytes, from_pc);
    if (bytes.size() >= 7) {
        const std::string head = "TID " + std::to_string(bytes[0] << 8 | bytes[1]) + " · unidad " +
                                 std::to_string(bytes[6]);
        FUZZ_CHECK(modbus.starts_with(head), modbus);
    }

    static_cast<void>(velquor::text_line_meaning(bytes, from_pc));
    const std::string escaped = velquor::escaped_text(bytes);
    for (const char c : escaped) {
        FUZZ_CHECK(c >= 0x20 && c < 0x7F, "a byte that is not printable in " + escaped);
    }
    FUZZ_CHECK(unescaped(escaped) == bytes, "the escaped text reads back otherwise: " + escaped);

    std::optional<velquor::rtu::TakenFrame> taken;
    if ((selector & 2) != 0 && !bytes.empty()) {
        start %= bytes.size();
        length = 1 + length % (bytes.size() - start);
        taken = velquor::rtu::TakenFrame{start, length};
    }
    velquor::FrameTap tap;
    Gather gathered;
    tap.attach(&gathered);
    velquor::rtu::report_search_verdict(tap, bytes, slave_id, taken);
    if (taken && start == 0 && length == bytes.size()) {
        FUZZ_CHECK(gathered.all.empty(), "a verdict on a reply held alone");
        return 0;
    }
    FUZZ_CHECK(gathered.all == bytes, "the verdict did not report every held byte once, in order");
    if (taken) {
        FUZZ_CHECK(gathered.replies == 1, "the frame taken was not the one reply");
        FUZZ_CHECK(
            gathered.reply == Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(start + length)),
            "the reply reported is not the frame taken");
    } else {
        FUZZ_CHECK(gathered.replies == 0, "a reply reported where none was taken");
    }
    return 0;
}
