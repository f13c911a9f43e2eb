/*
 * Implements a spin box that holds free text: whatever is typed is accepted, and the range is
 * applied only when the value is stepped. Typing and stepping are announced through text_edited,
 * while set_text writes without announcing; setting_ tells the two apart.
 */
#include "app/text_spin_box.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

#include "common/numbers.h"

namespace velquor::app {

TextSpinBox::TextSpinBox(int minimum, int maximum, int step, int width_chars, QWidget* parent)
    : QAbstractSpinBox(parent),
      minimum_(minimum),
      maximum_(maximum),
      step_(step),
      width_chars_(width_chars) {
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!setting_) {
            emit text_edited(text);
        }
    });
}

QString TextSpinBox::text() const {
    return lineEdit()->text();
}

// setText emits textChanged before it returns, so the flag covers exactly this write.
void TextSpinBox::set_text(const QString& text) {
    setting_ = true;
    lineEdit()->setText(text);
    setting_ = false;
}

QSize TextSpinBox::sizeHint() const {
    ensurePolished();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Room for width_chars_ zeros plus 4 pixels: 6 characters of 8 pixels ask for 52 before the
    // style adds its own parts.
    const int text_width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * width_chars_ + 4;
    const QSize content(text_width, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize TextSpinBox::minimumSizeHint() const {
    return sizeHint();
}

QValidator::State TextSpinBox::validate(QString& /*input*/, int& /*pos*/) const {
    return QValidator::Acceptable;
}

void TextSpinBox::fixup(QString& /*input*/) const {}

void TextSpinBox::stepBy(int steps) {
    // Text that is not a number steps from the bottom of the range, as an empty field would.
    const auto parsed = parse_whole_number(text().toStdString());
    const std::int64_t current = parsed ? *parsed : minimum_;
    // The 64-bit product keeps a large step count from overflowing before the clamp. With range 1
    // to 100 and step 5, 98 steps up to 103 and is held at 100.
    const std::int64_t next =
        std::clamp<std::int64_t>(current + std::int64_t{steps} * step_, minimum_, maximum_);
    lineEdit()->setText(QString::number(next));
}

QAbstractSpinBox::StepEnabled TextSpinBox::stepEnabled() const {
    if (isReadOnly()) {
        return StepNone;
    }
    return StepUpEnabled | StepDownEnabled;
}

}  // namespace velquor::app
