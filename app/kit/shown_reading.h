#pragma once
// Whether what a tab shows of a card (a relay or input mask, the card's health) still comes from
// the card: current after a good read, old once a read failed or the destination or protocol
// changed. A technician must never take an old value for the card's state, so an old value is
// shown muted with a tooltip that says when it was read. UI thread only.

#include <QString>
#include <QTime>

class QWidget;

namespace velquor::app {

class ShownReading {
  public:
    // The card at `from` (its destination and protocol, in any one text) has just answered: what
    // is shown is current.
    void read_now(const QString& from);
    // The destination or protocol is now `now`: anything read from elsewhere turns old. The same
    // destination written again changes nothing.
    void follow(const QString& now);
    // What is shown stopped coming from the card (a failed read, another destination). Before any
    // read nothing is shown, so nothing turns old.
    void outdate();
    // What is shown is no reading at all any more (a failure's text, "not checked yet").
    void forget();

    bool current() const { return read_at_.isValid() && current_; }
    bool old() const { return read_at_.isValid() && !current_; }
    // "Último valor leído a las 10:42:07; no es el estado actual de la tarjeta.", empty while
    // current or before any read.
    QString old_tooltip() const;
    // Shows `widget` muted with the tooltip while old, in its own style while not.
    void mark(QWidget* widget) const;

  private:
    QTime read_at_;
    QString from_;
    bool current_ = false;
};

}  // namespace velquor::app
