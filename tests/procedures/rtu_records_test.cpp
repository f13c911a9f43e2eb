// The whole records of the RTU operations and of the scan: the first refusal in field order wins
// whatever follows it, and an accepted record carries each field to its place.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "procedures/rtu_validation.h"
#include "procedures/scan_validation.h"

namespace velquor::testing {
namespace {

using namespace std::chrono_literals;

// The refusals the records are expected to pass on, compared by title and text or by text alone,
// so a change of wording in the validation has to be repeated here.
const ValidationFailure kNoPort{"Puerto", "Seleccione el puerto COM del adaptador RS485."};
const ValidationFailure kBadBaud{"Baud RS485", "El baud rate seleccionado no es valido."};
const ValidationFailure kBadTarget{"Nuevo baud", "Seleccione un baud rate valido."};
const ValidationFailure kBadPause{"Pausa", "La pausa debe estar entre 0 y 60000 ms."};
const ValidationFailure kNoCards{"Secuencia", "Habilite al menos una tarjeta en la columna Sec."};
const ValidationFailure kBadId{"ID Modbus", "El ID de la tarjeta 1 debe estar entre 1 y 31."};

const std::vector<CardConfig> kCards{{0, 4}, {2, 9}};

// One row of the walk table: the fields as typed, the cards as already judged, and the refusal
// expected.
struct WalkCase {
    std::string name;
    RtuWalkInput input;
    // Holds either the list of cards or the refusal they earned earlier; the record has to pass
    // that refusal on, but only after its own fields.
    Validated<std::vector<CardConfig>> cards;
    std::string failure_text;  // empty: accepted
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c) {
    return out << c.name;
}

class WalkRecord : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkRecord, RefusesTheFirstFieldInOrderOrCarriesEveryField) {
    const auto& c = GetParam();
    // The accepted rows share port, rate, pause and cards, so those are compared with constants;
    // the two flags differ between rows and are compared with the input.
    const auto settings = rtu_sequence_settings(c.input, c.cards);
    if (c.failure_text.empty()) {
        ASSERT_TRUE(settings.ok()) << settings.failure().text;
        EXPECT_EQ(settings->port, "COM3");
        EXPECT_EQ(settings->baud_rate, 19200);
        // The text "250" is read as milliseconds and stored in seconds, as 0.25.
        EXPECT_EQ(settings->pause_s, Seconds(250ms));
        EXPECT_EQ(settings->repeat, c.input.repeat);
        EXPECT_EQ(settings->turn_off_on_stop, c.input.turn_off_on_stop);
        EXPECT_EQ(settings->cards, kCards);
        // The input has no field for a cycle limit, so an accepted record keeps 0.
        EXPECT_EQ(settings->cycle_limit, 0);
    } else {
        ASSERT_FALSE(settings.ok());
        EXPECT_EQ(settings.failure().text, c.failure_text);
    }
}

// In the refused rows the fields after the expected one are wrong too wherever the name promises
// an order, so a check made too early would surface with another text. The pause of 60001 is one
// above its upper limit. The first row types the port with blanks around it, which must be
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Rtu, WalkRecord,
    ::testing::Values(
        WalkCase{"accepted", {{" COM3 ", "19200"}, "250", true, false}, kCards, ""},
        WalkCase{"accepted_once_keeping_on", {{"COM3", "19200"}, "250", false, true}, kCards, ""},
        WalkCase{
            "port_before_everything", {{" ", "14400"}, "-1", true, true}, kNoCards, kNoPort.text},
        WalkCase{"baud_before_pause_and_cards",
                 {{"COM3", "14400"}, "-1", true, true},
                 kNoCards,
                 kBadBaud.text},
        WalkCase{
            "pause_before_cards", {{"COM3", "19200"}, "60001", true, true}, kBadId, kBadPause.text},
        WalkCase{"cards_last", {{"COM3", "19200"}, "250", true, true}, kBadId, kBadId.text}),
    [](const auto& info) { return info.param.name; });

TEST(ManualRecord, TheLineComesBeforeTheIdAndTheIdIsTheFrontEndsRule) {
    // The ID arrives already validated, so the record adds the port and the rate and keeps the ID
    // as it is.
    const auto accepted = rtu_manual_settings({"/dev/pts/7", "2400"}, Validated<int>(17));
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted->port, "/dev/pts/7");
    EXPECT_EQ(accepted->baud_rate, 2400);
    EXPECT_EQ(accepted->slave_id, 17);

    EXPECT_EQ(rtu_manual_settings({"", "2400"}, kBadId).failure(), kNoPort);
    EXPECT_EQ(rtu_manual_settings({"COM3", "0"}, kBadId).failure(), kBadBaud);
    // With a good line the refusal of the ID comes through unchanged: 32 is one above the highest
    // ID, and the text names card 1.
    EXPECT_EQ(rtu_manual_settings({"COM3", "2400"}, check_card_id("32", 1)).failure(), kBadId);
}

TEST(BaudChangeRecord, JudgesLineTargetAndCardsInThatOrderAndKeepsTheTwoRatesApart) {
    const auto accepted = baud_change_settings({{"COM3", "9600"}, "115200"}, kCards);
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted->port, "COM3");
    EXPECT_EQ(accepted->current_baud_rate, 9600);
    EXPECT_EQ(accepted->target_baud_rate, 115200);
    EXPECT_EQ(accepted->cards, kCards);

    // Each call mends one more field than the one before, so the refusal moves from the current
    // rate to the target and then to the cards.
    EXPECT_EQ(baud_change_settings({{"COM3", "14400"}, "x"}, kNoCards).failure(), kBadBaud);
    EXPECT_EQ(baud_change_settings({{"COM3", "9600"}, "x"}, kNoCards).failure(), kBadTarget);
    // A target equal to the current rate is not refused: the judging goes on and reaches the
    // cards.
    EXPECT_EQ(baud_change_settings({{"COM3", "9600"}, "9600"}, kNoCards).failure(), kNoCards);
}

TEST(ScanRecord, JudgesPortIdsRatesAndMarginInThatOrderAndStartsAtTheLinesRate) {
    const auto accepted = scan_settings({"COM3", "3-5", "1200,19200", "80", true}, 19200);
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted->port, "COM3");
    EXPECT_EQ(accepted->slave_ids, (std::vector<int>{3, 4, 5}));
    // The rates were typed as 1200,19200, but the line already works at 19200, so that one is
    // tried first.
    EXPECT_EQ(accepted->baud_rates, (std::vector<int>{19200, 1200}));
    EXPECT_EQ(accepted->margin_s, Seconds(80ms));
    EXPECT_TRUE(accepted->thorough);

    // The defaults are every ID at every rate with the usual margin.
    const auto defaults = scan_settings({.port = "COM3"}, RTU_DEFAULT_BAUD_RATE);
    ASSERT_TRUE(defaults.ok());
    // The size equals the highest ID, which fits a search of every ID from 1 up.
    EXPECT_EQ(defaults->slave_ids.size(), static_cast<std::size_t>(CARD_ID_MAX));
    EXPECT_EQ(defaults->baud_rates.front(), RTU_DEFAULT_BAUD_RATE);
    EXPECT_EQ(defaults->baud_rates.size(), 8u);
    EXPECT_EQ(defaults->margin_s, Seconds(std::chrono::milliseconds(SCAN_MARGIN_MS)));
    EXPECT_FALSE(defaults->thorough);

    // Again one more field is right in each call. The later ones compare the title alone, which is
    // enough to tell which field was refused.
    EXPECT_EQ(scan_settings({"", "x", "x", "x", false}, 9600).failure(), kNoPort);
    EXPECT_EQ(scan_settings({"COM3", "0", "x", "x", false}, 9600).failure().title, "IDs a buscar");
    EXPECT_EQ(scan_settings({"COM3", "1", "14400", "x", false}, 9600).failure().title,
              "Velocidades a probar");
    // The word "all" is accepted for the rates, so the refusal falls on the margin of 5001.
    EXPECT_EQ(scan_settings({"COM3", "1", "all", "5001", false}, 9600).failure().title, "Margen");
}

TEST(FirstFailure, IsTheEarliestRefusalInTheOrderGiven) {
    // The values have different types on purpose: first_failure looks at the refusals and takes
    // any mix of validated types.
    const Validated<int> fine(1);
    const Validated<std::string> also_fine(std::string("x"));
    const Validated<int> first(ValidationFailure{"A", "first"});
    const Validated<std::string> second(ValidationFailure{"B", "second"});
    EXPECT_FALSE(first_failure(fine, also_fine).has_value());
    EXPECT_EQ(first_failure(fine, first, second)->text, "first");
    // With the arguments swapped the other refusal wins, so the position in the call decides and
    // not the title or the type.
    EXPECT_EQ(first_failure(second, fine, first)->text, "second");
}

TEST(BusRatesText, ListsTheTableInOrderWithTheGivenLastJoiner) {
    // The joiner takes the place of the last comma, so the same list can be worded as a choice or
    // as an enumeration.
    EXPECT_EQ(bus_rates_text("o"), "1200, 2400, 4800, 9600, 19200, 38400, 57600 o 115200");
    EXPECT_EQ(bus_rates_text("y"), "1200, 2400, 4800, 9600, 19200, 38400, 57600 y 115200");
}

}  // namespace
}  // namespace velquor::testing
