// The one JSON string escaper: what the command line's event lines and the self-test's report
// write for texts from cards and the platform, which may hold any bytes.
#include "common/json_string.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_names.h"

namespace {

struct EscapeCase {
    std::string name;
    std::string text;
    std::string expected;
};

class JsonString : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonString, EscapesWhatJsonRequiresAndKeepsTheResultValidUtf8) {
    EXPECT_EQ(velquor::json_string(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonString,
    ::testing::Values(EscapeCase{"plain", "OK PONG", R"("OK PONG")"},
                      EscapeCase{"quote_and_backslash", "a\"b\\c", R"("a\"b\\c")"},
                      EscapeCase{"short_escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
                      EscapeCase{"other_controls_as_lower_hex", std::string("\x01\x1F\0", 3),
                                 R"("\u0001\u001f\u0000")"},
                      EscapeCase{"delete_and_slash_stay", "\x7F/", "\"\x7F/\""},
                      EscapeCase{"utf8_as_its_bytes", "M\xC3\xA1scara \xC2\xB7 \xF0\x9F\x94\x8C",
                                 "\"M\xC3\xA1scara \xC2\xB7 \xF0\x9F\x94\x8C\""},
                      // A stray Latin-1 byte, a cut sequence, a surrogate and an overlong form:
                      // each byte that does not start a valid sequence becomes U+FFFD.
                      EscapeCase{"stray_latin1_byte", "M\xE1s", R"("M\uFFFDs")"},
                      EscapeCase{"cut_sequence_at_the_end", "ok \xC3", R"("ok \uFFFD")"},
                      EscapeCase{"surrogate", "\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},
                      EscapeCase{"overlong_slash", "\xC0\xAF", R"("\uFFFD\uFFFD")"}),
    velquor::test::NamedCase{});

}  // namespace

namespace {

TEST(ValidUtf8, TakesWholeSequencesAndRefusesStrayOverlongAndCutOnes) {
    EXPECT_TRUE(velquor::valid_utf8(""));
    EXPECT_TRUE(velquor::valid_utf8("informe-línea 3 · €.pdf"));
    EXPECT_TRUE(velquor::valid_utf8("\xF0\x9F\x94\x8C"));
    EXPECT_FALSE(velquor::valid_utf8("informe\xFF.json"));
    EXPECT_FALSE(velquor::valid_utf8("informe\xE9.json"));  // Latin-1
    EXPECT_FALSE(velquor::valid_utf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(velquor::valid_utf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(velquor::valid_utf8("cut \xE2\x82"));
}

}  // namespace
