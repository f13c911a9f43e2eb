/*
 * Table test for the parser of signed whole numbers: each row pairs a text with the value
 * expected, or with nullopt where the text must be refused. Malformed text and numbers too large
 * are kept apart, since the first is refused and the second clamped to the nearest 64-bit limit.
 */
#include "common/numbers.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

struct NumberCase {
    std::string text;
    std::optional<std::int64_t> expected;
};

class ParseWholeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseWholeNumber, ParsesAsTheUserMeantOrRefuses) {
    EXPECT_EQ(velquor::parse_whole_number(GetParam().text), GetParam().expected)
        << "text: '" << GetParam().text << "'";
}

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Blanks are dropped at the ends but refused inside, as in "1 2". "007" is decimal 7, and "0x10"
// is refused. 9223372036854775808 is one above kMax and yields kMax, not nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseWholeNumber,
    ::testing::Values(NumberCase{"9600", 9600}, NumberCase{"  19200\t", 19200}, NumberCase{"+5", 5},
                      NumberCase{"-12", -12}, NumberCase{"0", 0}, NumberCase{"007", 7},
                      NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt},
                      NumberCase{"9600.5", std::nullopt}, NumberCase{"12a", std::nullopt},
                      NumberCase{"1 2", std::nullopt}, NumberCase{"-", std::nullopt},
                      NumberCase{"+-1", std::nullopt}, NumberCase{"0x10", std::nullopt},
                      NumberCase{"9223372036854775807", kMax},
                      NumberCase{"9223372036854775808", kMax},
                      NumberCase{"99999999999999999999999999999999", kMax},
                      NumberCase{"-99999999999999999999999999999999", kMin}),
    velquor::test::described_by([](const NumberCase& c) { return "text " + c.text; }));

}  // namespace
