// The bash completion of velquor-card-sim offers the kinds of card, then exactly the switches the
// simulator's parser takes for the kind typed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bash_completion.h"
#include "card_sim_switches.h"

namespace velquor::testing {
namespace {

using ::testing::IsEmpty;

const std::string kCardSimScript = VELQUOR_COMPLETION_DIR "/velquor-card-sim";

// The words are those typed after the program. Its name goes in front here, so {""} stands for a
// cursor waiting right behind it.
std::set<std::string> sim_offers(std::vector<std::string> words) {
    words.insert(words.begin(), VELQUOR_CARD_SIM_PROGRAM);
    return completions(kCardSimScript, words);
}

TEST(CardSimCompletion, TheFirstWordIsAKindOfCard) {
    const auto kinds = card_sim_kinds();
    // The expected kinds are read from the usage text, so the fixed count catches a kind that is
    // no longer found there. A new kind must also be added to the hand-written list of
    // KindCompletion.
    ASSERT_EQ(kinds.size(), 5u);
    auto expected = kinds;
    expected.insert({"--help", "--version"});
    EXPECT_EQ(sim_offers({""}), expected);
    EXPECT_EQ(sim_offers({"modbus-"}), (std::set<std::string>{"modbus-relay", "modbus-input"}));
}

class KindCompletion : public ::testing::TestWithParam<std::string> {};

TEST_P(KindCompletion, OffersExactlyTheSwitchesTheParserTakesForTheKind) {
    const std::string kind = GetParam();
    auto expected = card_sim_switches(kind);
    ASSERT_FALSE(expected.empty());
    expected.insert("--help");
    EXPECT_EQ(sim_offers({kind, ""}), expected);
    // What has been typed does not shrink the offers: the set after --delay 5 equals the one right
    // after the kind.
    EXPECT_EQ(sim_offers({kind, "--delay", "5", "--"}), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, KindCompletion,
                         ::testing::Values("rtu", "modbus-relay", "modbus-input", "text-relay",
                                           "text-input"),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so modbus-relay becomes modbus_relay.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(CardSimCompletion, AValueIsLeftToTheUser) {
    EXPECT_THAT(sim_offers({"rtu", "--ids", ""}), IsEmpty());
    EXPECT_THAT(sim_offers({"modbus-relay", "--port", ""}), IsEmpty());
    // With an unknown kind there is no set of switches to choose from.
    EXPECT_THAT(sim_offers({"bogus", "--"}), IsEmpty());
}

}  // namespace
}  // namespace velquor::testing
