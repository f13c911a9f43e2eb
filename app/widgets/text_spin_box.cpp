/*
 * Keeps free text in a spin box's line edit, which is the only store of the value. Both arrow
 * methods parse that text afresh through number_in_range, so what stepEnabled offers and what
 * stepBy does rest on one rule. Changes leave through the textChanged handler, which set_text
 * mutes with setting_.
 */
#include "app/widgets/text_spin_box.h"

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

void TextSpinBox::set_text(const QString& text) {
    // setText emits textChanged before it returns, so raising the flag just around the call is
    // enough.
    setting_ = true;
    lineEdit()->setText(text);
    setting_ = false;
}

QSize TextSpinBox::sizeHint() const {
    ensurePolished();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const int text_width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * width_chars_ + 4;
    const QSize content(text_width, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize TextSpinBox::minimumSizeHint() const {
    return sizeHint();
}

QValidator::State TextSpinBox::validate(QString& /*input*/, int& /*pos*/) const {
    // Accepting even empty text gives the base class no cause to block a keystroke or restore an
    // earlier value.
    return QValidator::Acceptable;
}

void TextSpinBox::fixup(QString& /*input*/) const {}

std::optional<std::int64_t> TextSpinBox::number_in_range() const {
    const auto number = parse_whole_number(text().toStdString());
    if (!number || *number < minimum_ || *number > maximum_) {
        return std::nullopt;
    }
    return number;
}

void TextSpinBox::stepBy(int steps) {
    const auto current = number_in_range();
    if (!current) {
        return;
    }
    // The product is taken in 64 bits, so it cannot overflow int. In a range of 1 to 247 with step
    // 10, one step up from 245 gives 255, clamped to 247.
    const std::int64_t next =
        std::clamp<std::int64_t>(*current + std::int64_t{steps} * step_, minimum_, maximum_);
    lineEdit()->setText(QString::number(next));
}

QAbstractSpinBox::StepEnabled TextSpinBox::stepEnabled() const {
    const auto current = number_in_range();
    if (isReadOnly() || !current) {
        return StepNone;
    }
    StepEnabled enabled = StepNone;
    if (*current < maximum_) {
        enabled |= StepUpEnabled;
    }
    if (*current > minimum_) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

}  // namespace velquor::app
