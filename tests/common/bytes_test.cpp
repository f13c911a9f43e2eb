/*
 * Pins how bytes are written as text, down to empty input.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

TEST(HexDump, UpperCaseTwoDigitsOneBlankNoPrefix) {
    EXPECT_EQ(velquor::hex_dump({0x01, 0x0F, 0x00, 0xAB, 0xFF}), "01 0F 00 AB FF");
    EXPECT_EQ(velquor::hex_dump({}), "");
}
