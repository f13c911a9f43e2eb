#include "app/widgets/page_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace velquor::app {

PageKeys::PageKeys(QWidget* page) : QObject(page), page_(page) {
    page->installEventFilter(this);
}

void PageKeys::on_key(int key, std::function<void()> action) {
    actions_[key] = std::move(action);
}

bool PageKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != page_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) {
        return false;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // A push button outside a dialog lets Return pass to its page; a field's Return has
        // already done what it does there.
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (button != nullptr && page_->isAncestorOf(button) && !key->isAutoRepeat()) {
            press_if_enabled(button);
            return true;
        }
        return false;
    }
    const auto found = actions_.find(key->key());
    if (found == actions_.end() || key->isAutoRepeat()) {
        return false;
    }
    found->second();
    return true;
}

void press_if_enabled(QWidget* button) {
    if (auto* b = qobject_cast<QAbstractButton*>(button); b != nullptr && b->isEnabled()) {
        b->click();
    }
}

void press_on_return(QLineEdit* field, QWidget* button) {
    QObject::connect(field, &QLineEdit::returnPressed, button,
                     [target = QPointer<QWidget>(button)] { press_if_enabled(target); });
}

void press_on_return(QAbstractSpinBox* field, QWidget* button) {
    // The spin box reads its text on Return, then lets its own line edit say Return was pressed.
    press_on_return(field->findChild<QLineEdit*>(), button);
}

}  // namespace velquor::app
