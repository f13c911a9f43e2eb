/*
 * Checks the table of relay commands and the function that turns a label, a relay text and a mask
 * text into one command line. The first tests walk the table itself: its order, its agreement with
 * the lookup by label, and the shape of the lines it can produce. Two parameterised suites then
 * pin down single calls, one comparing the whole line built, the other the whole message of the
 * ValueError thrown. The tests share no mutable state, so they can run in any order.
 */
#include "commands/velquor_commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/support/case_names.h"

namespace {

using velquor::build_command;
using velquor::COMMAND_BY_LABEL;
using velquor::COMMANDS;

TEST(RelayCommandCatalogue, ListsTheChoicesInOrder) {
    std::vector<std::string> labels;
    for (const auto& command : COMMANDS) {
        labels.emplace_back(command.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Probar conexion", "Consultar estado general",
                          "Consultar comandos disponibles", "Consultar un rele", "Activar un rele",
                          "Apagar un rele", "Activar todos los reles", "Apagar todos los reles",
                          "Aplicar mascara de salidas", "Renovar tiempo de comunicacion"}));
}

TEST(RelayCommandCatalogue, LooksEveryLabelUp) {
    // With equal sizes and distinct labels, finding each label below also rules out extra entries
    // in the lookup.
    ASSERT_EQ(COMMAND_BY_LABEL.size(), COMMANDS.size());  // labels are unique
    for (const auto& command : COMMANDS) {
        const auto found = COMMAND_BY_LABEL.find(command.label);
        // Must be an ASSERT: the next lines dereference the iterator, which is undefined at end().
        ASSERT_NE(found, COMMAND_BY_LABEL.end()) << command.label;
        EXPECT_EQ(found->second.template_text, command.template_text);
        EXPECT_EQ(found->second.description, command.description);
    }
}

// Every line the builder can make must pass the text client's command check unchanged.
TEST(RelayCommandCatalogue, EveryBuiltCommandIsShortPrintableAscii) {
    for (const auto& command : COMMANDS) {
        // The same number goes in as relay and as mask, so one sweep covers commands that use
        // either. For a relay command only 1 to 8 build; 0 and 9 to 255 throw and are skipped.
        for (int value = 0; value <= 255; ++value) {
            std::string line;
            try {
                line = build_command(command.label, std::to_string(value), std::to_string(value));
            } catch (const velquor::ValueError&) {
                continue;
            }
            // The longest line is "RELAY 8 OFF", 11 characters; "MASK 255" has 8.
            EXPECT_LE(line.size(), 11u) << line;
            for (const char c : line) {
                // A byte above 127 fails on either kind of char: it is negative if char is signed
                // and above 126 if not.
                EXPECT_TRUE(c >= 32 && c <= 126) << line;
            }
            // A brace left in the line would be a template placeholder that was never filled.
            EXPECT_EQ(line.find('{'), std::string::npos) << line;
        }
    }
}

struct Built {
    std::string label;
    std::string relay;
    std::string mask;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Built.
void PrintTo(const Built& value, std::ostream* out) {
    *out << value.label << " / " << value.relay << " / " << value.mask;
}

class BuildCommand : public ::testing::TestWithParam<Built> {};

TEST_P(BuildCommand, FillsTheTemplate) {
    EXPECT_EQ(build_command(GetParam().label, GetParam().relay, GetParam().mask),
              GetParam().expected);
}

// Numbers are rewritten without leading zeros, so "0255" gives "MASK 255" and "07" gives "GET 7",
// however long the run of zeros. An argument the command does not use is never checked: "nonsense"
// as mask still builds "RELAY 1 OFF".
INSTANTIATE_TEST_SUITE_P(
    Accepted, BuildCommand,
    ::testing::Values(Built{"Activar un rele", "8", "0", "RELAY 8 ON"},
                      Built{"Apagar un rele", "1", "nonsense", "RELAY 1 OFF"},
                      Built{"Aplicar mascara de salidas", "1", "85", "MASK 85"},
                      Built{"Aplicar mascara de salidas", "x", "0255", "MASK 255"},
                      Built{"Aplicar mascara de salidas", "1", "0", "MASK 0"},
                      Built{"Aplicar mascara de salidas", "1",
                            "00000000000000000000000000000000255", "MASK 255"},
                      Built{"Consultar un rele", "07", "0", "GET 7"},
                      Built{"Probar conexion", "x", "", "PING"},
                      Built{"Consultar estado general", "", "-1", "STATUS"},
                      Built{"Activar todos los reles", "9", "256", "ALL ON"},
                      Built{"Renovar tiempo de comunicacion", "1", "0", "HEARTBEAT"}),
    velquor::test::described_by([](const Built& c) { return c.expected; }));

TEST(BuildCommandDefaults, AreRelayOneAndMaskZero) {
    EXPECT_EQ(build_command("Consultar un rele"), "GET 1");
    EXPECT_EQ(build_command("Aplicar mascara de salidas"), "MASK 0");
}

struct Refused {
    std::string label;
    std::string relay;
    std::string mask;
    std::string message;
};

void PrintTo(const Refused& value, std::ostream* out) {
    *out << value.label << " / " << value.relay << " / " << value.mask;
}

class BuildCommandRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(BuildCommandRefuses, WithTheMessageForTheTechnician) {
    try {
        build_command(GetParam().label, GetParam().relay, GetParam().mask);
        // Reached only if nothing was thrown; an exception of another type escapes the catch and
        // fails the test too.
        FAIL() << "built a command";
    } catch (const velquor::ValueError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

constexpr const char* kBadMask = "La mascara debe ser un entero decimal de 0 a 255.";
constexpr const char* kBadRelay = "El rele debe ser de 1 a 8.";
constexpr const char* kNoRelayCommandLabel = "Seleccione un comando de la lista.";
constexpr const char* kMask = "Aplicar mascara de salidas";
constexpr const char* kRelay = "Activar un rele";

// Each row has one bad input, so the message shows which check refused it. Relay 4294967297 is
// 2^32 + 1 and would wrap to a valid 1 in 32 bits. Labels must match exactly: an accent, a
// lower-case first letter or the command text "PING" itself is refused.
INSTANTIATE_TEST_SUITE_P(
    Refused, BuildCommandRefuses,
    ::testing::Values(Refused{kMask, "1", "256", kBadMask}, Refused{kMask, "1", "-1", kBadMask},
                      Refused{kMask, "1", " 5", kBadMask}, Refused{kMask, "1", "5 ", kBadMask},
                      Refused{kMask, "1", "5.0", kBadMask}, Refused{kMask, "1", "", kBadMask},
                      Refused{kMask, "1", "+5", kBadMask}, Refused{kMask, "1", "0x10", kBadMask},
                      Refused{kMask, "1", "\xD9\xA5", kBadMask},  // ARABIC-INDIC DIGIT FIVE
                      // 2^64 + 5 and 2^32 + 5: a wrapping parser would build "MASK 5".
                      Refused{kMask, "1", "18446744073709551621", kBadMask},
                      Refused{kMask, "1", "4294967301", kBadMask},
                      Refused{kRelay, "0", "0", kBadRelay}, Refused{kRelay, "9", "0", kBadRelay},
                      Refused{kRelay, "", "0", kBadRelay},
                      Refused{kRelay, "\xD9\xA3", "0", kBadRelay},  // ARABIC-INDIC DIGIT THREE
                      Refused{kRelay, "4294967297", "0", kBadRelay},
                      Refused{"Consultar un rele", "-1", "0", kBadRelay},
                      Refused{"Probar conexión", "1", "0", kNoRelayCommandLabel},
                      Refused{"probar conexion", "1", "0", kNoRelayCommandLabel},
                      Refused{"", "1", "0", kNoRelayCommandLabel},
                      Refused{"PING", "1", "0", kNoRelayCommandLabel}),
    velquor::test::described_by([](const Refused& c) {
        // Named by input, since many rows share one message.
        return "relay " + c.relay + " mask " + c.mask;
    }));

}  // namespace
