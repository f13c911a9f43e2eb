/*
 * Connects widgets to bound values in both directions. Each bind shows the current value, then
 * lets a widget signal write the value and a watcher write the widget. Echoes end because the
 * watchers block the widget's signals, skip equal text, or sit behind a signal that only the user
 * raises.
 */
#include "app/widgets/bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"

namespace velquor::app {

namespace {

void show_in_combo(QComboBox* combo, const QString& text) {
    const QSignalBlocker blocker(combo);
    // findText gives -1 for a text that is not listed, which clears the selection.
    combo->setCurrentIndex(combo->findText(text));
}

}  // namespace

void bind(QLineEdit* edit, BoundText& value) {
    edit->setText(value.get());
    // The value is captured by reference and must outlive the widget. The watcher below stays
    // registered after the widget is gone, hence its QPointer and null test.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [&value](const QString& text) { value.set(text); });
    value.watch([edit = QPointer<QLineEdit>(edit)](const QString& text) {
        if (edit && edit->text() != text) {
            const QSignalBlocker blocker(edit);
            edit->setText(text);
        }
    });
}

void bind(TextSpinBox* spin, BoundText& value) {
    spin->set_text(value.get());
    QObject::connect(spin, &TextSpinBox::text_edited, spin,
                     [&value](const QString& text) { value.set(text); });
    value.watch([spin = QPointer<TextSpinBox>(spin)](const QString& text) {
        if (spin && spin->text() != text) {
            const QSignalBlocker blocker(spin);
            spin->set_text(text);
        }
    });
}

void bind(QCheckBox* check, BoundFlag& value) {
    check->setChecked(value.get());
    QObject::connect(check, &QCheckBox::toggled, check, [&value](bool on) { value.set(on); });
    value.watch([check = QPointer<QCheckBox>(check)](bool on) {
        if (check && check->isChecked() != on) {
            const QSignalBlocker blocker(check);
            check->setChecked(on);
        }
    });
}

void bind(QLabel* label, BoundText& value) {
    const auto show = [](QLabel* shown, const QString& text) {
        // A TextLine takes its text through set_text, so the label's real type is tested at each
        // write.
        if (auto* line = qobject_cast<TextLine*>(shown)) {
            line->set_text(text);
        } else {
            shown->setText(text);
        }
    };
    show(label, value.get());
    value.watch([label = QPointer<QLabel>(label), show](const QString& text) {
        if (label) {
            show(label, text);
        }
    });
}

void bind(QComboBox* combo, BoundText& value) {
    show_in_combo(combo, value.get());
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo, &value](int index) { value.set(combo->itemText(index)); });
    value.watch([combo = QPointer<QComboBox>(combo)](const QString& text) {
        if (combo) {
            show_in_combo(combo, text);
        }
    });
}

void set_choices(QComboBox* combo, const QStringList& choices, const BoundText& value) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(choices);
    // addItems on an emptied combo selects its first entry, so the index is set again from the
    // value. The blocker keeps these steps silent.
    combo->setCurrentIndex(combo->findText(value.get()));
}

}  // namespace velquor::app
