// The one JSON writer: members in the order added, the one-line form of the event lines and the
// one-member-per-line form of the reports, byte for byte.
#include "common/json_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using velquor::JsonObject;

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A writer that went
// through double would print a different last digit.
TEST(JsonObject, OnOneLineKeepsTheOrderAddedAndWritesEachKindOfValue) {
    JsonObject line;
    line.add("event", "relay")
        .add("bit", 2)
        .add("big", std::int64_t{9007199254740993})
        .add("ok", false)
        .add("ids", std::vector<int>{1, 12})
        .add("none", std::vector<int>{})
        .add("cards", std::vector<JsonObject>{JsonObject().add("id", 3), JsonObject()});
    EXPECT_EQ(line.str(),
              "{\"event\": \"relay\", \"bit\": 2, \"big\": 9007199254740993, \"ok\": false, "
              "\"ids\": [1, 12], \"none\": [], \"cards\": [{\"id\": 3}, {}]}");
    EXPECT_EQ(JsonObject().str(), "{}");
}

// The key needs escaping just as the value does. Of the value's last three bytes, FF is replaced,
// while C3 B1 is a valid sequence and passes unchanged.
TEST(JsonObject, TextsAreEscapedAndBytesThatAreNotUtf8BecomeTheReplacementCharacter) {
    EXPECT_EQ(JsonObject().add("t\"x", std::string("a\n\xFF\xC3\xB1")).str(),
              "{\"t\\\"x\": \"a\\n\\uFFFD\xC3\xB1\"}");
}

TEST(JsonObject, AsABlockWritesOneMemberPerLineTwoBlanksPerLevel) {
    JsonObject inner;
    inner.add("row", 1).add("relays", std::string("x"));
    JsonObject outer;
    outer.add("program", "P")
        .add_json("cards", velquor::json_array_block({inner.block(2), inner.str()}, 1))
        .add_json("failures", velquor::json_array_block({}, 1));
    EXPECT_EQ(outer.block(),
              "{\n"
              "  \"program\": \"P\",\n"
              "  \"cards\": [\n"
              "    {\n"
              "      \"row\": 1,\n"
              "      \"relays\": \"x\"\n"
              "    },\n"
              "    {\"row\": 1, \"relays\": \"x\"}\n"
              "  ],\n"
              "  \"failures\": []\n"
              "}");
}

TEST(JsonObject, ABlockTakesTheLineEndItIsGivenAndAnEmptyOneStaysTwoLines) {
    EXPECT_EQ(JsonObject().add("a", true).add("b", "c").block(0, "\r\n"),
              "{\r\n  \"a\": true,\r\n  \"b\": \"c\"\r\n}");
    // Unlike str(), which gives "{}", an empty block still contains its line end.
    EXPECT_EQ(JsonObject().block(0, "\r\n"), "{\r\n}");
}

}  // namespace
