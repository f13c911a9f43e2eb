/*
 * Checks two hexadecimal formatters: one writes a signed number with a minimum width, the other
 * always writes two digits and drops everything above the low byte.
 */
#include "common/hex_number.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct HexCase {
    std::int64_t value;
    // The least number of characters, sign included: -5 at width 3 is "-05", with one zero. Longer
    // numbers are never cut.
    int width;
    std::string expected;
};

class HexNumber : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexNumber, PadsDigitsAfterTheSign) {
    EXPECT_EQ(velquor::hex_number(GetParam().value, GetParam().width), GetParam().expected);
}

// The smallest 64-bit value is here because its magnitude, 2^63, does not fit in the signed type,
// so simply negating it would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexNumber,
    ::testing::Values(HexCase{5, 2, "05"}, HexCase{0, 2, "00"}, HexCase{0x0F, 2, "0F"},
                      HexCase{0xAB, 2, "AB"}, HexCase{0x1FF, 2, "1FF"}, HexCase{-1, 2, "-1"},
                      HexCase{-5, 3, "-05"}, HexCase{-0x1FF, 2, "-1FF"},
                      HexCase{std::numeric_limits<std::int64_t>::max(), 2, "7FFFFFFFFFFFFFFF"},
                      HexCase{std::numeric_limits<std::int64_t>::min(), 2, "-8000000000000000"}),
    velquor::test::described_by([](const HexCase& c) {
        return c.expected + " width " + std::to_string(c.width);
    }));

TEST(Hex2, IsTheLowByteAsTwoUpperCaseDigits) {
    EXPECT_EQ(velquor::hex2(0), "00");
    EXPECT_EQ(velquor::hex2(5), "05");
    EXPECT_EQ(velquor::hex2(0xAB), "AB");
    EXPECT_EQ(velquor::hex2(0x1FF), "FF");
    // A negative mask shows its low byte, as the logs always have.
    EXPECT_EQ(velquor::hex2(static_cast<unsigned>(-2)), "FE");
}

}  // namespace
