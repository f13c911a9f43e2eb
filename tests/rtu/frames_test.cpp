// Every byte table and worked example of the RTU frames and the CRC.
#include "rtu/frames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/bytes.h"
#include "tests/support/case_names.h"
#include "tests/support/hex_bytes.h"

using velquor::Bytes;
using velquor::hex_dump;
using velquor::testing::from_hex;
namespace rtu = velquor::rtu;

namespace {

Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(ModbusCrc, CheckValueOfTheNineDigits) {
    // 0x4B37 is the published check value of CRC-16/MODBUS for these nine digits; a wrong
    // polynomial, start value or bit order would give another number.
    EXPECT_EQ(rtu::modbus_crc(ascii("123456789")), 0x4B37);
}

TEST(ModbusCrc, EmptyStringGivesInitialValueAppendedAsFfFf) {
    EXPECT_EQ(rtu::modbus_crc(Bytes{}), 0xFFFF);
    // Both bytes are equal here, so this case says nothing about their order; the next test does.
    EXPECT_EQ(rtu::add_crc({}), (Bytes{0xFF, 0xFF}));
}

TEST(ModbusCrc, AddCrcAppendsLowByteFirst) {
    // The CRC of these six bytes is 0x0A84, sent as 84 0A.
    EXPECT_EQ(hex_dump(rtu::add_crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01})),
              "01 03 00 00 00 01 84 0A");
}

TEST(ModbusCrc, ValidityTest) {
    EXPECT_TRUE(rtu::has_valid_crc({0x01, 0x0F, 0x00, 0x00, 0x00, 0x08, 0x54, 0x0D}));
    // The same frame with its two CRC bytes swapped must be refused.
    EXPECT_FALSE(rtu::has_valid_crc({0x01, 0x0F, 0x00, 0x00, 0x00, 0x08, 0x0D, 0x54}));
    EXPECT_TRUE(rtu::has_valid_crc({0xFF, 0xFF}));  // empty body
    // One byte or none cannot hold a CRC, so the answer must be false without reading before the
    // start of the buffer.
    EXPECT_FALSE(rtu::has_valid_crc({0xFF}));
    EXPECT_FALSE(rtu::has_valid_crc({}));
}

TEST(BaudTable, RatesCodesAndConstants) {
    const std::array<int, 8> rates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    EXPECT_EQ(rtu::RS485_BAUD_RATES, rates);
    ASSERT_EQ(rtu::RS485_BAUD_CODE.size(), 8U);
    for (int code = 0; code < 8; ++code) {
        // A rate's code is its position in the list above: 9600 is the fourth, so its code is 3.
        EXPECT_EQ(rtu::RS485_BAUD_CODE.at(rates[static_cast<std::size_t>(code)]), code);
    }
    // A rate outside the table has to be absent, not mapped to some default code.
    EXPECT_EQ(rtu::RS485_BAUD_CODE.count(14400), 0U);
    EXPECT_EQ(rtu::BAUD_RATE_REGISTER, 8);
    // The constants are durations in seconds, so count() gives 0.75 for 750 ms.
    EXPECT_DOUBLE_EQ(rtu::RESPONSE_TIMEOUT_S.count(), 0.75);
    EXPECT_DOUBLE_EQ(rtu::BAUD_CHANGE_SETTLE_S.count(), 0.15);
}

struct BroadcastCase {
    int code;
    int rate;
    const char* frame;
    // GoogleTest finds this through the argument's type and prints the frame when a case fails,
    // instead of the raw bytes of the struct.
    friend void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.frame; }
};

class BroadcastFrame : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastFrame, MatchesTheBaudCodeTable) {
    const BroadcastCase& c = GetParam();
    // The builder takes the code and never sees the rate, so this line ties the two together
    // before the frame is compared.
    EXPECT_EQ(rtu::RS485_BAUD_CODE.at(c.rate), c.code);
    EXPECT_EQ(hex_dump(rtu::build_baud_broadcast_request(static_cast<std::uint8_t>(c.code))),
              c.frame);
}

// Each frame is address 0, which every slave accepts, function 06, register 00 08, the code as a
// 16-bit value and the CRC. For 19200 the code is 4, giving 00 06 00 08 00 04 and then 08 1A.
INSTANTIATE_TEST_SUITE_P(AllEightCodes, BroadcastFrame,
                         ::testing::Values(BroadcastCase{0, 1200, "00 06 00 08 00 00 09 D9"},
                                           BroadcastCase{1, 2400, "00 06 00 08 00 01 C8 19"},
                                           BroadcastCase{2, 4800, "00 06 00 08 00 02 88 18"},
                                           BroadcastCase{3, 9600, "00 06 00 08 00 03 49 D8"},
                                           BroadcastCase{4, 19200, "00 06 00 08 00 04 08 1A"},
                                           BroadcastCase{5, 38400, "00 06 00 08 00 05 C9 DA"},
                                           BroadcastCase{6, 57600, "00 06 00 08 00 06 89 DB"},
                                           BroadcastCase{7, 115200, "00 06 00 08 00 07 48 1B"}),
                         velquor::test::described_by([](const BroadcastCase& c) {
                             return std::to_string(c.rate) + " bit s";
                         }));

struct ReadRequestCase {
    int slave_id;
    const char* frame;
    friend void PrintTo(const ReadRequestCase& c, std::ostream* os) { *os << c.frame; }
};

class ReadRequestFrame : public ::testing::TestWithParam<ReadRequestCase> {};

TEST_P(ReadRequestFrame, MatchesTheExamples) {
    EXPECT_EQ(hex_dump(rtu::build_read_holding_register_request(
                  static_cast<std::uint8_t>(GetParam().slave_id), rtu::BAUD_RATE_REGISTER)),
              GetParam().frame);
}

// After the ID come function 03, register 00 08 and a count of one register, 00 01. ID 31 shows as
// 1F because the dump is hexadecimal.
INSTANTIATE_TEST_SUITE_P(Examples, ReadRequestFrame,
                         ::testing::Values(ReadRequestCase{1, "01 03 00 08 00 01 05 C8"},
                                           ReadRequestCase{2, "02 03 00 08 00 01 05 FB"},
                                           ReadRequestCase{31, "1F 03 00 08 00 01 06 76"}),
                         velquor::test::described_by([](const ReadRequestCase& c) {
                             return "id " + std::to_string(c.slave_id);
                         }));

// May share its name with the parameterized suite, which is registered under the prefix Examples/.
TEST(ReadRequestFrame, RegisterSplitHighByteFirst) {
    // Seventeen characters are six bytes of two digits with five spaces between them, so the CRC
    // stays out of the comparison. Register 8 has a zero high byte; 0x1234 has two different
    // bytes, so a swap shows clearly.
    EXPECT_EQ(hex_dump(rtu::build_read_holding_register_request(1, 0x1234)).substr(0, 17),
              "01 03 12 34 00 01");
}

struct WriteRequestCase {
    int slave_id;
    // Wider than the 8 bits that are sent, so that cases can pass a mask with higher bits set.
    unsigned int mask;
    const char* frame;
    friend void PrintTo(const WriteRequestCase& c, std::ostream* os) {
        *os << "ID " << c.slave_id << " mask " << c.mask << ": " << c.frame;
    }
};

class WriteRequestFrame : public ::testing::TestWithParam<WriteRequestCase> {};

TEST_P(WriteRequestFrame, MatchesTheExamples) {
    const WriteRequestCase& c = GetParam();
    EXPECT_EQ(hex_dump(rtu::build_write_relay_mask_request(static_cast<std::uint8_t>(c.slave_id),
                                                           c.mask)),
              c.frame);
}

// The frame holds the ID, function 0F, first coil 00 00, eight coils 00 08, one data byte 01, the
// mask and the CRC. Mask 0x105 keeps only 0x05, so its frame equals that of the first case.
INSTANTIATE_TEST_SUITE_P(
    Examples, WriteRequestFrame,
    ::testing::Values(WriteRequestCase{1, 0x05, "01 0F 00 00 00 08 01 05 3E 96"},
                      WriteRequestCase{1, 0x00, "01 0F 00 00 00 08 01 00 FE 95"},
                      WriteRequestCase{2, 0x80, "02 0F 00 00 00 08 01 80 BF 20"},
                      // only the low 8 bits of a larger mask are sent
                      WriteRequestCase{1, 0x105, "01 0F 00 00 00 08 01 05 3E 96"},
                      WriteRequestCase{2, 0xFF80, "02 0F 00 00 00 08 01 80 BF 20"}),
    velquor::test::described_by([](const WriteRequestCase& c) {
        // The ID alone would repeat, and GoogleTest needs a different name for each case of a
        // suite.
        return "id " + std::to_string(c.slave_id) + " mask " + std::to_string(c.mask);
    }));

class ReplyExample : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplyExample, HasAValidCrcThatAddCrcReproduces) {
    const Bytes frame = from_hex(GetParam());
    EXPECT_TRUE(rtu::has_valid_crc(frame));
    // Removes the two CRC bytes and computes them again, so a frame given here must have at least
    // two bytes.
    EXPECT_EQ(rtu::add_crc(Bytes(frame.begin(), frame.end() - 2)), frame);
}

INSTANTIATE_TEST_SUITE_P(DocumentedReplies, ReplyExample,
                         ::testing::Values("01 03 02 00 04 B9 87",     // FC03, ID 1, code 4
                                           "01 83 02 C0 F1",           // FC03 exception 2
                                           "01 0F 00 00 00 08 54 0D",  // FC15, ID 1
                                           "02 0F 00 00 00 08 54 3E",  // FC15, ID 2
                                           "01 8F 01 85 F0"),
                         velquor::test::described_by([](const char* frame) {
                             return std::string(frame);
                         }));  // FC15 exception 1

// The scanners rely on these: an echoed request never passes as a reply.
TEST(EchoNeverPassesAsReply, Fc03EchoFiveByteCandidateFailsForEveryId) {
    // Five bytes is the length of an exception reply such as 01 83 02 C0 F1, so a scanner may try
    // the first five bytes of the eight-byte echo as one.
    for (int id = 1; id <= 31; ++id) {
        const Bytes echo =
            rtu::build_read_holding_register_request(static_cast<std::uint8_t>(id), 8);
        EXPECT_FALSE(rtu::has_valid_crc(Bytes(echo.begin(), echo.begin() + 5))) << "ID " << id;
    }
}

// A reply to function 15 has eight bytes, and its first six equal those of the ten-byte request.
// Only the next two tell them apart: for ID 1 and mask 5 the echo has 01 05 where the reply has
// its CRC, 54 0D.
TEST(EchoNeverPassesAsReply, Fc15EchoFirstEightBytesFailForEveryIdAndMask) {
    for (int id = 1; id <= 31; ++id) {
        for (unsigned mask = 0; mask <= 0xFF; ++mask) {
            const Bytes echo =
                rtu::build_write_relay_mask_request(static_cast<std::uint8_t>(id), mask);
            // Stops at the first match, since 31 IDs with 256 masks each could otherwise print
            // thousands of failures.
            ASSERT_FALSE(rtu::has_valid_crc(Bytes(echo.begin(), echo.begin() + 8)))
                << "ID " << id << " mask " << mask;
        }
    }
}

}  // namespace
