/*
 * Checks the catalogue of input commands and the builder that turns a label plus a typed number
 * into the text to send. The first test fixes the list, its order and the lookup by label. Two
 * parameterised suites then feed the builder: one compares the built command, the other the text
 * of the ValueError. Labels are matched with their accents, and the number counts only where the
 * template holds {value}.
 */
#include "commands/velquor_input_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/support/case_names.h"

namespace {

using velquor::build_input_command;
using velquor::INPUT_COMMAND_BY_LABEL;
using velquor::INPUT_COMMANDS;

TEST(InputCommandCatalogue, ListsTheChoicesInOrderWithAccents) {
    std::vector<std::string> lines;
    for (const auto& command : INPUT_COMMANDS) {
        lines.push_back(std::string(command.label) + " -> " + std::string(command.template_text));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Probar conexión -> PING",
                                               "Consultar estado de entradas -> STATUS",
                                               "Consultar una entrada -> GET {value}",
                                               "Consultar comandos disponibles -> HELP"}));
    // Equal sizes rule out extra entries in the lookup; the loop below then finds each listed
    // label there, and at() throws if one is missing.
    ASSERT_EQ(INPUT_COMMAND_BY_LABEL.size(), INPUT_COMMANDS.size());
    for (const auto& command : INPUT_COMMANDS) {
        EXPECT_EQ(INPUT_COMMAND_BY_LABEL.at(command.label).template_text, command.template_text);
    }
}

class BuildInputCommand
    : public ::testing::TestWithParam<std::tuple<std::string, std::string, std::string>> {};

TEST_P(BuildInputCommand, FillsTheTemplate) {
    const auto& [label, number, expected] = GetParam();
    EXPECT_EQ(build_input_command(label, number), expected);
}

// "01" gives "GET 1", so the number is written from its parsed value, not copied as typed. STATUS,
// PING and HELP have no {value}, so "abc", "" and "99" pass unjudged.
INSTANTIATE_TEST_SUITE_P(
    Accepted, BuildInputCommand,
    ::testing::Values(std::tuple{"Consultar una entrada", "8", "GET 8"},
                      std::tuple{"Consultar una entrada", "01", "GET 1"},
                      std::tuple{"Consultar estado de entradas", "abc", "STATUS"},
                      std::tuple{"Probar conexión", "", "PING"},
                      std::tuple{"Consultar comandos disponibles", "99", "HELP"}),
    velquor::test::described_by([](const auto& c) { return std::string(std::get<2>(c)); }));

TEST(BuildInputCommandDefault, IsInputOne) {
    EXPECT_EQ(build_input_command("Consultar una entrada"), "GET 1");
}

class BuildInputCommandRefuses
    : public ::testing::TestWithParam<std::tuple<std::string, std::string, std::string>> {};

TEST_P(BuildInputCommandRefuses, WithTheMessageForTheTechnician) {
    const auto& [label, number, message] = GetParam();
    try {
        build_input_command(label, number);
        // Reached only when nothing was thrown. FAIL() records the failure and returns, so the
        // handler below cannot swallow it.
        FAIL() << "built a command";
    } catch (const velquor::ValueError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

constexpr const char* kBadInput = "La entrada debe ser un número del 1 al 8.";
constexpr const char* kNoInputCommandLabel = "Selecciona un comando de la lista.";
constexpr const char* kGet = "Consultar una entrada";

// 18446744073709551617 is 2^64 + 1, which a wrapping 64-bit parser would take for a valid 1. The
// last two rows carry a good number, so only the label can cause the refusal; "Probar conexion"
// lacks just its accent.
INSTANTIATE_TEST_SUITE_P(
    Refused, BuildInputCommandRefuses,
    ::testing::Values(std::tuple{kGet, "0", kBadInput}, std::tuple{kGet, "9", kBadInput},
                      std::tuple{kGet, "", kBadInput}, std::tuple{kGet, "-1", kBadInput},
                      std::tuple{kGet, " 3", kBadInput}, std::tuple{kGet, "\xD9\xA1", kBadInput},
                      std::tuple{kGet, "18446744073709551617", kBadInput},
                      std::tuple{"Probar conexion", "1", kNoInputCommandLabel},
                      std::tuple{"Consultar un rele", "1", kNoInputCommandLabel}),
    velquor::test::described_by([](const auto& c) {
        // Seven rows share kGet, so the number must be part of the name: GoogleTest needs distinct
        // names within a suite.
        return "number " + std::string(std::get<1>(c)) + " " + std::get<0>(c);
    }));

}  // namespace
