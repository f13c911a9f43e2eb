// What a bus scan may be asked to try (IDs, rates, margin), the order of its rates, and the log
// entries it adds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "procedures/log_texts.h"
#include "procedures/scan_validation.h"
#include "tests/support/case_names.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks what a bus scan accepts as input, the order in which it tries its rates, and the texts it
// reports. ID and rate lists go through one parameterized test that expects either the parsed
// numbers or an exact dialog; the margin and the rate order have tests of their own. Scan events
// go through a second table, which pairs each event with its log entry or with none. The tests
// work on plain values and do not use the simulated bus.
struct ListCase {
    std::string name;
    std::function<Validated<std::vector<int>>(std::string_view)> rule;
    std::string text;
    std::vector<int> value;          // when accepted
    ValidationFailure failure = {};  // when refused (empty title: accepted)
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) {
    return out << c.name;
}

class ScanListRule : public ::testing::TestWithParam<ListCase> {};

TEST_P(ScanListRule, GivesTheValuesInOrderOrTheDialog) {
    const auto& c = GetParam();
    const auto result = c.rule(c.text);
    if (c.failure.title.empty()) {
        ASSERT_TRUE(result.ok()) << result.failure().text;
        EXPECT_EQ(*result, c.value);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), c.failure);
    }
}

std::vector<int> all_ids() {
    std::vector<int> ids;
    for (int id = 1; id <= 31; ++id) {
        ids.push_back(id);
    }
    return ids;
}

const auto ids = check_scan_ids;
const auto bauds = check_scan_bauds;

// The refusal quotes only the offending part, not the whole input: "1,,2" is reported with an
// empty pair of quotes.
ValidationFailure not_an_id(const std::string& part) {
    return {"IDs a buscar",
            "\"" + part + "\" no es un ID ni un rango de IDs. Escriba por ejemplo 1-31 o 1,2,5-9."};
}
// The ID is taken as text because a refused number can be too long for an int, as in
// ids_huge_number, and is still quoted digit by digit.
ValidationFailure id_out_of_range(const std::string& id) {
    return {"IDs a buscar", "El ID " + id + " no es valido: los IDs van de 1 a 31."};
}
ValidationFailure not_a_rate(const std::string& part) {
    return {"Velocidades a probar",
            "\"" + part +
                "\" no es un baud rate del bus. Use all o una lista de 1200, 2400, 4800, 9600, "
                "19200, 38400, 57600 y 115200."};
}

// An accepted list comes back sorted and without repeats: " 9, 1-3 ,2, 5 - 6" names 2 twice and
// gives 1, 2, 3, 5, 6, 9. A range is refused by the end that breaks the limit, so "0-5" names 0
// and "30-32" names 32. "-3" counts as a negative number, while "5-" is no range at all. The long
// rate is 2^64 + 9600, which would look like 9600 if it were cut to 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanListRule,
    ::testing::Values(
        ListCase{"ids_whole_range", ids, "1-31", all_ids()},
        ListCase{"ids_list_and_ranges_sorted_once", ids, " 9, 1-3 ,2, 5 - 6", {1, 2, 3, 5, 6, 9}},
        ListCase{"ids_single", ids, "31", {31}}, ListCase{"ids_range_of_one", ids, "4-4", {4}},
        ListCase{"ids_zero_is_the_broadcast", ids, "0-5", {}, id_out_of_range("0")},
        ListCase{"ids_past_31", ids, "30-32", {}, id_out_of_range("32")},
        ListCase{"ids_huge_number",
                 ids,
                 "1-99999999999999999999999",
                 {},
                 id_out_of_range("99999999999999999999999")},
        ListCase{"ids_negative", ids, "-3", {}, id_out_of_range("-3")},
        ListCase{"ids_reversed",
                 ids,
                 "9-5",
                 {},
                 {"IDs a buscar", "El rango 9-5 va al reves: escriba primero el ID menor."}},
        ListCase{"ids_empty", ids, "", {}, not_an_id("")},
        ListCase{"ids_empty_part", ids, "1,,2", {}, not_an_id("")},
        ListCase{"ids_open_range", ids, "5-", {}, not_an_id("5-")},
        ListCase{"ids_word", ids, "todos", {}, not_an_id("todos")},
        ListCase{"ids_fraction", ids, "1.5", {}, not_an_id("1.5")},
        ListCase{"bauds_all", bauds, "all", {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}},
        ListCase{"bauds_list_in_table_order_once", bauds, "115200, 9600,9600", {9600, 115200}},
        ListCase{"bauds_unsupported", bauds, "9600,14400", {}, not_a_rate("14400")},
        ListCase{"bauds_huge_number_that_wraps_onto_9600",
                 bauds,
                 "18446744073709561216",
                 {},
                 not_a_rate("18446744073709561216")},
        ListCase{"bauds_word", bauds, "todas", {}, not_a_rate("todas")},
        ListCase{"bauds_empty", bauds, "", {}, not_a_rate("")}),
    velquor::test::NamedCase{});

TEST(ScanMargin, IsAWholeNumberOfMillisecondsUpTo5000) {
    EXPECT_EQ(check_scan_margin_ms(" 0 ")->count(), 0);
    EXPECT_EQ(check_scan_margin_ms("5000")->count(), 5000);
    const ValidationFailure range{"Margen", "El margen debe estar entre 0 y 5000 ms."};
    // A whole number outside the limits gets the range text however long it is, so overflow must
    // not be reported as "not a number". That text is kept for input such as "50ms", where a unit
    // follows the digits.
    EXPECT_EQ(check_scan_margin_ms("5001").failure(), range);
    EXPECT_EQ(check_scan_margin_ms("-1").failure(), range);
    EXPECT_EQ(check_scan_margin_ms("99999999999999999999").failure(), range);
    const ValidationFailure not_number{"Margen", "El margen debe ser un numero entero."};
    EXPECT_EQ(check_scan_margin_ms("50ms").failure(), not_number);
    EXPECT_EQ(check_scan_margin_ms("").failure(), not_number);
}

TEST(ScanBaudOrder, StartsWithTheLinesRateWhenItIsAskedForThenFollowsTheTable) {
    const std::vector<int> all = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // The line's own rate moves to the front and is left out of its table position, so it is not
    // tried twice.
    EXPECT_THAT(scan_baud_order(19200, all),
                ElementsAre(19200, 1200, 2400, 4800, 9600, 38400, 57600, 115200));
    EXPECT_THAT(scan_baud_order(1200, all), ElementsAreArray(all));
    // A line rate that was not asked for is not added: 9600 stays out, and the two requested rates
    // are put in table order.
    EXPECT_THAT(scan_baud_order(9600, {115200, 4800}), ElementsAre(4800, 115200));
    EXPECT_THAT(scan_baud_order(9600, {115200, 9600}), ElementsAre(9600, 115200));
}

// ---- Log entries

TEST(ScanLogEntries, TheStartNamesPortIdsAsRangesRatesInProbeOrderAndMargin) {
    // Neighbouring IDs fold into ranges: 1, 2, 3 become 1-3 and 7, 8 become 7-8, while 5 and 31
    // stand alone. The rates are written in the order given here, not sorted.
    ScanSettings s{
        "COM3", {9600, 1200, 115200}, {1, 2, 3, 5, 7, 8, 31}, std::chrono::milliseconds(50), false};
    EXPECT_EQ(scan_started_entry(s),
              "Busqueda de tarjetas en COM3: IDs 1-3, 5, 7-8, 31 a 9600, 1200, 115200 bit/s; "
              "margen 50 ms.");
    s.thorough = true;
    s.slave_ids = {4};
    EXPECT_EQ(scan_started_entry(s),
              "Busqueda de tarjetas en COM3: IDs 4 a 9600, 1200, 115200 bit/s; margen 50 ms. "
              "Modo completo: cada ID a cada velocidad.");
}

// Pairs a scan event with the log entry expected for it. The entry is optional because a probe in
// progress writes nothing to the log.
struct EntryCase {
    std::string name;
    ScanEvent event;
    std::optional<std::string> entry;
};

std::ostream& operator<<(std::ostream& out, const EntryCase& c) {
    return out << c.name;
}

class ScanLogEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ScanLogEntry, IsTheTextTheRtuLogShows) {
    EXPECT_EQ(log_entry(GetParam().event), GetParam().entry);
}

// The code in ScanFound is a position in the rate table, counted from 0: 4 is 19200 and matches, 0
// is 1200 and disagrees with the 9600 at which the card answered, and 8 lies past the last rate,
// 115200 at 7. ScanFinished holds the cards, the count of IDs that answered without giving a code,
// the count of probes, then the flags for a stop and a failure. With both flags false the text
// says "terminada".
INSTANTIATE_TEST_SUITE_P(
    Events, ScanLogEntry,
    ::testing::Values(
        EntryCase{"probe_adds_none", ev::ScanProbe{9600, 3, 3, 248}, std::nullopt},
        EntryCase{"found_at_its_rate", ev::ScanFound{3, 19200, 4},
                  "Encontrada: ID 3 a 19200 bit/s (codigo 4)"},
        EntryCase{"found_with_another_rates_code", ev::ScanFound{3, 9600, 0},
                  "Encontrada: ID 3 a 9600 bit/s (codigo 0); ese codigo es de 1200 bit/s: la "
                  "tarjeta pasara a esa velocidad al reiniciarse."},
        EntryCase{"found_with_a_code_of_no_rate", ev::ScanFound{3, 9600, 8},
                  "Encontrada: ID 3 a 9600 bit/s (codigo 8); ese codigo no es de ninguna "
                  "velocidad del bus."},
        EntryCase{"refused", ev::ScanRefused{5, 9600, "ID 5: excepcion Modbus 0x02"},
                  "ID 5 a 9600 bit/s responde, pero no dio su codigo: ID 5: excepcion Modbus 0x02"},
        EntryCase{"error", ev::ScanError{"Error del puerto COM3: acceso denegado"},
                  "Error del puerto COM3: acceso denegado"},
        EntryCase{"finished_empty", ev::ScanFinished{{}, 0, 248, false, false},
                  "Busqueda terminada: 248 consulta(s); ninguna tarjeta respondio."},
        EntryCase{"finished_with_cards_and_a_refusal",
                  ev::ScanFinished{{{2, 9600, 3}, {7, 115200, 7}}, 1, 200, false, false},
                  "Busqueda terminada: 200 consulta(s); 2 tarjeta(s): ID 2 a 9600 bit/s, ID 7 a "
                  "115200 bit/s. 1 ID(s) respondieron sin dar su codigo."},
        EntryCase{"finished_with_only_refusals", ev::ScanFinished{{}, 2, 62, false, false},
                  "Busqueda terminada: 62 consulta(s); ninguna tarjeta dio su codigo: 2 ID(s) "
                  "respondieron sin darlo."},
        EntryCase{"finished_by_a_stop", ev::ScanFinished{{{2, 9600, 3}}, 0, 12, true, false},
                  "Busqueda detenida: 12 consulta(s); 1 tarjeta(s): ID 2 a 9600 bit/s."},
        EntryCase{"finished_by_a_failure", ev::ScanFinished{{}, 0, 3, false, true},
                  "Busqueda interrumpida por un error: 3 consulta(s); ninguna tarjeta "
                  "respondio."}),
    velquor::test::NamedCase{});

TEST(ScanProbeText, NamesIdRateAndProgress) {
    // The event holds the rate before the ID, but the text names the ID first. The total of 248 is
    // 31 IDs at 8 rates.
    EXPECT_EQ(scan_probe_text({115200, 31, 248, 248}), "Buscando: ID 31 a 115200 bit/s (248/248)");
}

}  // namespace
}  // namespace velquor::testing
