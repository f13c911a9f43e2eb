// How the input card's text replies are read: the STATUS mask and health, and the GET mask.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "common/errors.h"
#include "procedures/input_workers.h"
#include "tests/support/case_names.h"

namespace velquor {
namespace {

// A reading pairs the mask with a health flag. A line without IO=OK is still read, with the flag
// false: "OK INPUT_MASK=255" gives 255 and unhealthy. A wrong start, or a mask that is absent,
// malformed or above 255, is refused instead.
struct StatusCase {
    std::string line;
    std::variant<InputTextMask, std::string> expected;  // the reading, or the error's message
};

class ParseInputTextMask : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ParseInputTextMask, ReadsTheFirstTokenOrRefusesTheLine) {
    const auto& c = GetParam();
    // The alternative held by the variant picks the check. A string means the parser must throw
    // NetworkError with exactly that text, so returning a reading is a failure too; an exception
    // of another type is not caught here and fails the test.
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
        try {
            const InputTextMask reading = parse_input_text_mask(c.line);
            ADD_FAILURE() << "read mask " << reading.mask << " from '" << c.line << "'";
        } catch (const NetworkError& e) {
            EXPECT_EQ(e.what(), *message);
        }
    } else {
        EXPECT_EQ(parse_input_text_mask(c.line), std::get<InputTextMask>(c.expected))
            << "line: '" << c.line << "'";
    }
}

// Used when a well-formed number exceeds 255. Lines with no usable mask get the text of invalid()
// instead, which quotes the whole line.
const std::string kOutOfRange = "La máscara de entradas está fuera de rango";
std::string invalid(const std::string& line) {
    return "Respuesta STATUS de entradas no válida: " + line;
}

// The first numeric token decides: "abc" is passed over for the 9 after it, but 300 is refused
// although a 4 follows. Size is judged by value, not by digits, so a 255 behind many zeros is
// read. Tokens must stand alone, hence "5," and "XINPUT_MASK=5" are refused, while the health mark
// is looser: "IO=OKAY" and "XIO=OK" both count as healthy. Vertical tab and form feed separate
// tokens, yet a vertical tab straight after "OK" does not make a valid start.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseInputTextMask,
    ::testing::Values(StatusCase{"OK INPUT_MASK=129 IO=OK", InputTextMask{129, true}},
                      StatusCase{"OK FW=1.3.0 INPUT_MASK=0 IO=OK UPTIME=3600",
                                 InputTextMask{0, true}},
                      StatusCase{"OK INPUT_MASK=255", InputTextMask{255, false}},
                      StatusCase{"OK INPUT_MASK=5 IO=OKAY", InputTextMask{5, true}},
                      StatusCase{"OK INPUT_MASK=5 XIO=OK", InputTextMask{5, true}},
                      StatusCase{"OK INPUT_MASK=5 IO=ERROR", InputTextMask{5, false}},
                      StatusCase{"OK INPUT_MASK=3 INPUT_MASK=4 IO=OK", InputTextMask{3, true}},
                      StatusCase{"OK INPUT_MASK=abc INPUT_MASK=9 IO=OK", InputTextMask{9, true}},
                      StatusCase{"OK FW=1\tINPUT_MASK=7\x1FIO=OK", InputTextMask{7, true}},
                      StatusCase{"OK\x0BINPUT_MASK=7\fIO=OK", invalid("OK\x0BINPUT_MASK=7\fIO=OK")},
                      StatusCase{"OK x\x0BINPUT_MASK=7\f", InputTextMask{7, false}},
                      StatusCase{"OK INPUT_MASK=000000000000000000000000000000255 IO=OK",
                                 InputTextMask{255, true}},
                      StatusCase{"OK INPUT_MASK=300 IO=OK", kOutOfRange},
                      StatusCase{"OK INPUT_MASK=256", kOutOfRange},
                      // 2^64 + 1: wrapped at 64 bits it would read as DI1 alone.
                      StatusCase{"OK INPUT_MASK=18446744073709551617 IO=OK", kOutOfRange},
                      StatusCase{"OK INPUT_MASK=300 INPUT_MASK=4 IO=OK", kOutOfRange},
                      StatusCase{"OK IO=OK", invalid("OK IO=OK")},
                      StatusCase{"OK XINPUT_MASK=5 IO=OK", invalid("OK XINPUT_MASK=5 IO=OK")},
                      StatusCase{"OK INPUT_MASK=5, IO=OK", invalid("OK INPUT_MASK=5, IO=OK")},
                      StatusCase{"OK INPUT_MASK= IO=OK", invalid("OK INPUT_MASK= IO=OK")},
                      StatusCase{"OK INPUT_MASK=-1 IO=OK", invalid("OK INPUT_MASK=-1 IO=OK")},
                      StatusCase{"INPUT_MASK=5 IO=OK", invalid("INPUT_MASK=5 IO=OK")},
                      StatusCase{"ok INPUT_MASK=5 IO=OK", invalid("ok INPUT_MASK=5 IO=OK")},
                      StatusCase{"", invalid("")}),
    velquor::test::described_by([](const StatusCase& c) { return c.line; }));

// No value means that the line holds no usable MASK token. That is an ordinary result here, not an
// error as it is for STATUS.
struct ReplyCase {
    std::string line;
    std::optional<int> mask;
};

class InputReplyMask : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(InputReplyMask, TakesTheLowEightBitsOfTheFirstToken) {
    EXPECT_EQ(input_reply_mask(GetParam().line), GetParam().mask)
        << "line: '" << GetParam().line << "'";
}

// Large values are cut to their low byte, not refused: 300 is 0x12C, which leaves 0x2C, or 44. The
// long run of nines is 10^n - 1, and 10^n is a multiple of 256 from n = 8 on, so its low byte is
// 255. A reader that stopped at the 64-bit maximum would also give 255 there; the 2^64 + 5 row is
// the one that tells them apart. MASK must start its token, so INPUT_MASK=5 gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputReplyMask,
    ::testing::Values(ReplyCase{"OK DI8=ON MASK=132", 132}, ReplyCase{"OK MASK=4", 4},
                      ReplyCase{"OK MASK=300", 300 & 0xFF},
                      // 2^64 + 5: its true value's low byte is 5.
                      ReplyCase{"OK MASK=18446744073709551621", 5},
                      ReplyCase{"OK MASK=99999999999999999999999999999999999999", 255},
                      ReplyCase{"OK\tMASK=3", 3}, ReplyCase{"OK MASK=x MASK=2", 2},
                      ReplyCase{"OK MASK=7 MASK=2", 7}, ReplyCase{"OK INPUT_MASK=5", std::nullopt},
                      ReplyCase{"OK MASK=5,", std::nullopt}, ReplyCase{"OK PONG", std::nullopt}),
    velquor::test::described_by([](const ReplyCase& c) { return c.line; }));

}  // namespace
}  // namespace velquor
