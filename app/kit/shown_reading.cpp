/*
 * Keeps the time and source of one reading plus a flag, and tells current from old by them. A
 * valid read_at_ means that something was read; only read_now raises the flag. No change repaints
 * anything: mark has to be called afterwards.
 */
#include "app/kit/shown_reading.h"

#include <QWidget>

#include "app/widgets/style.h"
#include "app/widgets/text_line.h"

namespace velquor::app {

void ShownReading::read_now(const QString& from) {
    read_at_ = QTime::currentTime();
    from_ = from;
    current_ = true;
}

void ShownReading::follow(const QString& now) {
    // Going from A to B and back to A leaves the reading old, as only a new read_now makes it
    // current.
    if (now != from_) {
        outdate();
    }
}

void ShownReading::outdate() {
    // The time stays, since the tooltip of an old value quotes it.
    current_ = false;
}

void ShownReading::forget() {
    // A null time makes both current() and old() false.
    read_at_ = QTime();
    from_.clear();
    current_ = false;
}

QString ShownReading::old_tooltip() const {
    if (!old()) {
        return {};
    }
    return QStringLiteral("Último valor leído a las %1; no es el estado actual de la tarjeta.")
        .arg(read_at_.toString(QStringLiteral("HH:mm:ss")));
}

void ShownReading::mark(QWidget* widget) const {
    show_as_old(widget, old());
    // A line's tooltip also carries its whole text when it is cut.
    if (auto* line = qobject_cast<TextLine*>(widget)) {
        line->set_note(old_tooltip());
    } else {
        // While the reading is not old this text is empty, which removes an earlier tooltip.
        widget->setToolTip(old_tooltip());
    }
}

}  // namespace velquor::app
