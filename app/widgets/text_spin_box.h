#pragma once
// A spin box that holds whatever the user types. Its arrows step a whole number within its range
// and never take it out of the range; they leave any other text (not a number, or a number outside
// the range) as typed, and are not offered for it. Typed text is never corrected or refused here:
// the operation that uses the value validates it and says what is wrong, which a silently clamped
// field could not do.

#include <QAbstractSpinBox>
#include <cstdint>
#include <optional>

class QLineEdit;

namespace velquor::app {

class TextSpinBox : public QAbstractSpinBox {
    Q_OBJECT
  public:
    TextSpinBox(int minimum, int maximum, int step, int width_chars, QWidget* parent = nullptr);

    QString text() const;
    void set_text(const QString& text);
    // The inner editor, for handlers that must see its events before it does.
    QLineEdit* editor() const { return lineEdit(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // Any change of the text, by typing or by the arrows; not emitted by set_text().
    void text_edited(const QString& text);

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

  private:
    // The text as a number, when it is a whole number within the range.
    std::optional<std::int64_t> number_in_range() const;

    int minimum_;
    int maximum_;
    int step_;
    int width_chars_;
    bool setting_ = false;
};

}  // namespace velquor::app
