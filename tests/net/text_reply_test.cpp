// The text protocol's reply rules on their own, for what a socket test cannot easily deliver.

#include "net/text_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "tests/support/case_names.h"
#include "tests/support/test_helpers.h"

namespace velquor {
namespace {

using testing::message_of;

struct QuotedRefusal {
    std::string reply;
    std::string message;
};

class RefusalQuotingTheLine : public ::testing::TestWithParam<QuotedRefusal> {};

// A card's garbled reply may hold NUL bytes; the technician must see the line as it came, not a
// line cut short at the NUL ("OK\0X" must not read as a bare "OK").
TEST_P(RefusalQuotingTheLine, KeepsTheWholeLinePastANulByte) {
    const std::string& reply = GetParam().reply;
    const Bytes received(reply.begin(), reply.end());
    EXPECT_EQ(message_of<NetworkError>([&] { text_reply::complete_line(received); }),
              GetParam().message);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusalQuotingTheLine,
    ::testing::Values(QuotedRefusal{"OK\0X\r\n"s, "Respuesta TCP sin prefijo OK: OK\0X"s},
                      QuotedRefusal{"ERR \0busy\n"s, "Tarjeta: ERR \0busy"s}),
    velquor::test::described_by([](const QuotedRefusal& c) { return "reply " + c.reply; }));

}  // namespace
}  // namespace velquor
