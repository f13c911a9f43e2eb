// The technician, the work order and the serial numbers a report names: plain text, each optional,
// every serial for a card of the walk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "procedures/report_fields.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;

TEST(ReportFields, TextsAreTrimmedAndSerialsFollowTheCardOrder) {
    // The serials are given for IDs 5, 1 and 3 and the cards as 1, 3, 5, so the expected order can
    // come from the cards and not from the input.
    const auto fields = report_fields(
        {"  Ana Pérez ", "OT-2291", {{5, " VQ-5 "}, {1, "VQ-1"}, {3, "  "}}}, {1, 3, 5});
    ASSERT_TRUE(fields.ok()) << fields.failure().text;
    EXPECT_EQ(fields->operator_name, "Ana Pérez");
    EXPECT_EQ(fields->work_order, "OT-2291");
    // Card 3's serial was only blanks: not given.
    EXPECT_THAT(fields->serials, ElementsAre(CardSerial{1, "VQ-1"}, CardSerial{5, "VQ-5"}));
    EXPECT_EQ(fields->serial_of(5), "VQ-5");
    // A card without a serial gives an empty string, so callers need no separate check.
    EXPECT_EQ(fields->serial_of(3), "");
}

TEST(ReportFields, ASerialWithoutIdIsTheOnlyCardsAndMarkupIsKeptAsTyped) {
    // A serial without an ID is accepted because the walk has a single card, and it takes that
    // card's ID, 0. The markup comes back unescaped, so whoever writes it into a document has to
    // escape it.
    const auto fields = report_fields({"<b>Ana</b> & Co", "", {{std::nullopt, "SN=7 <i>"}}}, {0});
    ASSERT_TRUE(fields.ok()) << fields.failure().text;
    EXPECT_EQ(fields->operator_name, "<b>Ana</b> & Co");
    EXPECT_THAT(fields->serials, ElementsAre(CardSerial{0, "SN=7 <i>"}));
    EXPECT_TRUE(report_fields({}, {1, 2}).ok()) << "nothing given is a report without them";
}

TEST(ReportFields, RefusalsNameTheField) {
    // Each case breaks one rule and leaves the other fields empty, so the text received can come
    // from that field alone.
    struct Case {
        ReportFieldsInput input;
        std::string text;
    };
    // One character over the limit of 64.
    const std::string sixty_five(65, 'x');
    const std::vector<Case> cases = {
        {{"Ana\nPérez", "", {}},
         "Tecnico: solo texto en una linea, sin tabuladores ni caracteres de control."},
        {{"", "OT\t1", {}},
         "Orden de trabajo: solo texto en una linea, sin tabuladores ni caracteres de control."},
        {{"", "", {{1, "VQ\u2028"}}},
         "Numero de serie: solo texto en una linea, sin tabuladores ni caracteres de control."},
        {{sixty_five, "", {}}, "Tecnico: como maximo 64 caracteres."},
        {{"", "", {{std::nullopt, "VQ-1"}}},
         "Numero de serie: con varias tarjetas cada numero va con el ID de su tarjeta."},
        {{"", "", {{7, "VQ-7"}}},
         "Numero de serie: el ID 7 no esta entre las tarjetas del recorrido."},
        {{"", "", {{2, "A"}, {2, "B"}}}, "Numero de serie: el ID 2 ya tiene numero de serie."},
    };
    for (const auto& c : cases) {
        // Cards 1 and 2 give the cases their meaning: a serial without an ID is ambiguous, ID 7 is
        // foreign, and a second serial for ID 2 is a duplicate.
        const auto fields = report_fields(c.input, {1, 2});
        ASSERT_FALSE(fields.ok()) << c.text;
        EXPECT_EQ(fields.failure(), (ValidationFailure{REPORT_FIELDS_TITLE, c.text}));
    }
    // Sixty-four characters are taken, however many bytes they need.
    std::string accented(32, 'a');
    // Adds 32 characters of two bytes each: 64 characters in 96 bytes, which a limit counted in
    // bytes would refuse.
    for (int i = 0; i < 32; ++i) {
        accented += "\u00E9";
    }
    EXPECT_TRUE(report_fields({accented, "", {}}, {1}).ok());
    // The same text with a 65th character is refused.
    EXPECT_FALSE(report_fields({accented + "\u00E9", "", {}}, {1}).ok());
}

}  // namespace
}  // namespace velquor::testing
