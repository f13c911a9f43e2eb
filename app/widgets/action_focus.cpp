/*
 * Moves the keyboard focus to the page while controls are locked, and back afterwards. park
 * records the return target in origin_, park_if_on moves the focus without touching that target,
 * and give_back uses it up.
 */
#include "app/widgets/action_focus.h"

namespace velquor::app {

bool ActionFocus::focus_on_page() const {
    const QWidget* focus = page_ ? page_->window()->focusWidget() : nullptr;
    return focus != nullptr && (focus == page_ || page_->isAncestorOf(focus));
}

void ActionFocus::park() {
    if (!page_) {
        return;
    }
    QWidget* focus = page_->window()->focusWidget();
    const bool on_page = focus_on_page();
    origin_ = starter_ ? starter_.data() : (on_page ? focus : nullptr);
    if (on_page && focus != page_) {
        page_->setFocus(Qt::OtherFocusReason);
    }
}

void ActionFocus::park_if_on(const QWidget* control) {
    if (page_ && page_->window()->focusWidget() == control) {
        page_->setFocus(Qt::OtherFocusReason);
    }
}

void ActionFocus::give_back() {
    // Clearing origin_ first makes the target good for one return, even when the checks below
    // reject it.
    QPointer<QWidget> origin = origin_;
    origin_ = nullptr;
    if (!page_ || !origin || !origin->isEnabled() || !origin->isVisible()) {
        return;
    }
    const QWidget* focus = page_->window()->focusWidget();
    if (focus == page_ || focus == nullptr) {
        origin->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace velquor::app
