// The spin boxes that hold any typed text: what their arrows do to each kind of text.
#include <QApplication>

#include <gtest/gtest.h>

#include "app/widgets/text_spin_box.h"

namespace velquor::app::testing {
namespace {

struct ArrowCase {
    const char* name;
    const char* text;
    int steps;          // +1 for the up arrow, -1 for the down arrow
    const char* after;  // the text the arrow leaves
};

// Shows which arrows the spin box offers.
class ArrowProbe : public TextSpinBox {
  public:
    using TextSpinBox::stepEnabled;
    using TextSpinBox::TextSpinBox;
};

class TextSpinBoxArrowTest : public ::testing::TestWithParam<ArrowCase> {};

// The arrows step a whole number within the range and never leave it; any other text (not a
// number, or a number outside the range) is left as typed for the start's own check to explain.
TEST_P(TextSpinBoxArrowTest, StepsOnlyANumberWithinTheRange) {
    const ArrowCase& c = GetParam();
    TextSpinBox pause(0, 60000, 1, 8);
    pause.set_text(QString::fromLatin1(c.text));
    if (c.steps > 0) {
        pause.stepUp();
    } else {
        pause.stepDown();
    }
    EXPECT_EQ(pause.text(), QString::fromLatin1(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextSpinBoxArrowTest,
    ::testing::Values(ArrowCase{"up_within", "500", 1, "501"},
                      ArrowCase{"down_within", "500", -1, "499"},
                      ArrowCase{"blanks_and_sign", " +7 ", 1, "8"},
                      ArrowCase{"up_at_the_top_stays", "60000", 1, "60000"},
                      ArrowCase{"down_at_the_bottom_stays", "0", -1, "0"},
                      ArrowCase{"twenty_digits", "99999999999999999999", 1, "99999999999999999999"},
                      ArrowCase{"above_the_range", "70000", 1, "70000"},
                      ArrowCase{"above_the_range_down", "70000", -1, "70000"},
                      ArrowCase{"below_the_range", "-5", 1, "-5"},
                      ArrowCase{"letters", "abc", 1, "abc"}, ArrowCase{"empty", "", 1, ""},
                      ArrowCase{"fraction", "1.5", -1, "1.5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextSpinBoxArrows, AreOfferedOnlyWhereTheyWouldChangeTheNumber) {
    ArrowProbe id(1, 31, 1, 5);
    id.set_text(QStringLiteral("1"));
    EXPECT_TRUE(id.stepEnabled().testFlag(QAbstractSpinBox::StepUpEnabled));
    EXPECT_FALSE(id.stepEnabled().testFlag(QAbstractSpinBox::StepDownEnabled));
    id.set_text(QStringLiteral("31"));
    EXPECT_FALSE(id.stepEnabled().testFlag(QAbstractSpinBox::StepUpEnabled));
    EXPECT_TRUE(id.stepEnabled().testFlag(QAbstractSpinBox::StepDownEnabled));
    id.set_text(QStringLiteral("abc"));
    EXPECT_EQ(id.stepEnabled(), QAbstractSpinBox::StepNone);
    id.set_text(QStringLiteral("32"));
    EXPECT_EQ(id.stepEnabled(), QAbstractSpinBox::StepNone);
}

}  // namespace
}  // namespace velquor::app::testing
