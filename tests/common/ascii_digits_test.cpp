/*
 * Checks the decimal and hexadecimal digit parsers against one kind of case and one shared
 * comparison. A parsed text gives two independent results: its value, held at the 64-bit maximum
 * when it is larger, and the low byte of the true value. Texts with anything but digits, and the
 * empty text, give no result.
 */
#include "common/ascii_digits.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

// Both the largest 64-bit value and anything above it give this number, so the value alone does
// not tell them apart.
constexpr auto kSaturated = std::numeric_limits<std::uint64_t>::max();

struct DigitsCase {
    std::string text;
    std::optional<std::uint64_t> value;  // empty: refused
    // The true value modulo 256: 300 is 256 + 44, so 44. Refused cases leave it at 0, and it is
    // not compared.
    std::uint8_t low_byte = 0;
};

void expect_parsed(const std::optional<velquor::DigitValue>& parsed, const DigitsCase& param) {
    // A mismatch here leaves the helper at once, so the reads below happen only when both sides
    // agree on whether there is a value.
    ASSERT_EQ(parsed.has_value(), param.value.has_value()) << "text: '" << param.text << "'";
    if (parsed) {
        EXPECT_EQ(parsed->saturated, *param.value);
        EXPECT_EQ(parsed->low_byte, param.low_byte);
    }
}

class ParseAsciiDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(ParseAsciiDigits, JudgesTheTrueValue) {
    expect_parsed(velquor::parse_ascii_digits(GetParam().text), GetParam());
}

// For the 23-digit text the last eight digits settle the low byte, because 10^8 is a multiple of
// 256: 67890123 = 256 * 265195 + 203.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAsciiDigits,
    ::testing::Values(
        DigitsCase{"0", 0, 0}, DigitsCase{"007", 7, 7}, DigitsCase{"255", 255, 255},
        DigitsCase{"256", 256, 0}, DigitsCase{"300", 300, 44},
        DigitsCase{"18446744073709551615", kSaturated, 255},
        // 2^64 + 5 and 2^32 + 5: a parser that wraps would see 5.
        DigitsCase{"18446744073709551621", kSaturated, 5}, DigitsCase{"4294967301", 4294967301, 5},
        // The low byte comes from the digits, not from the saturated value (which ends in FF).
        DigitsCase{"12345678901234567890123", kSaturated, 203}, DigitsCase{"", std::nullopt},
        DigitsCase{"-1", std::nullopt}, DigitsCase{"+5", std::nullopt},
        DigitsCase{" 5", std::nullopt}, DigitsCase{"5 ", std::nullopt},
        DigitsCase{"5.0", std::nullopt}, DigitsCase{"0x10", std::nullopt},
        // ARABIC-INDIC DIGIT FIVE and FULLWIDTH DIGIT FIVE.
        DigitsCase{"\xD9\xA5", std::nullopt}, DigitsCase{"\xEF\xBC\x95", std::nullopt}),
    velquor::test::described_by([](const DigitsCase& c) { return "text " + c.text; }));

class ParseHexDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(ParseHexDigits, JudgesTheTrueValue) {
    expect_parsed(velquor::parse_hex_digits(GetParam().text), GetParam());
}

// Sixteen F digits are the largest text that still fits exactly. Both letter cases are taken, even
// mixed, but a 0x prefix is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHexDigits,
    ::testing::Values(
        DigitsCase{"0", 0, 0}, DigitsCase{"05", 5, 5}, DigitsCase{"ff", 255, 255},
        DigitsCase{"FF", 255, 255}, DigitsCase{"1aB", 0x1AB, 0xAB},
        DigitsCase{"FFFFFFFFFFFFFFFF", kSaturated, 255},
        // 2^64 + 5: a parser that wraps would see 5; the low byte still comes from the digits.
        DigitsCase{"10000000000000005", kSaturated, 5}, DigitsCase{"", std::nullopt},
        DigitsCase{"0x05", std::nullopt}, DigitsCase{"g", std::nullopt},
        DigitsCase{"-1", std::nullopt}, DigitsCase{" 5", std::nullopt}),
    velquor::test::described_by([](const DigitsCase& c) { return "text " + c.text; }));

// 8 is tried as the upper bound, as the lower bound, and one step outside each.
TEST(DigitValue, WithinIsInclusive) {
    const auto value = velquor::parse_ascii_digits("8");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->within(1, 8));
    EXPECT_TRUE(value->within(8, 9));
    EXPECT_FALSE(value->within(0, 7));
    EXPECT_FALSE(value->within(9, 10));
}

}  // namespace
