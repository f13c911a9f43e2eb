#pragma once
// Where the keyboard focus goes while an action locks a tab's controls, and after. Qt hands the
// focus of a control that gets disabled to the next control of the tab chain, text selected: the
// walk's pause, the host. What the technician types next would land there. So before a tab locks
// its controls for an action it parks the focus on its own page, where typing does nothing, and
// once the controls unlock it gives the focus back to the control that started the action, unless
// the technician has meanwhile put it somewhere else.

#include <QPointer>
#include <QWidget>

namespace velquor::app {

class ActionFocus {
  public:
    // `page`: the tab's own frame, which holds every control of the tab.
    void set_page(QWidget* page) { page_ = page; }

    // The control that starts the next action, for the operation about to run (see Starter).
    void set_starter(QWidget* control) { starter_ = control; }

    // An action is about to lock the controls: park the focus if it is on the tab. The focus
    // returns to the control that started it: the starter when the technician used a control,
    // else the control that had the focus.
    void park();
    // The controls are unlocked again: the focus returns to where the action started, if it is
    // still parked and that control takes it.
    void give_back();
    // The focus is about to lose its control (a button that disables itself): park it, keeping
    // where it goes back to.
    void park_if_on(const QWidget* control);

    // Names the control that starts the operations run during its lifetime.
    class Starter {
      public:
        Starter(ActionFocus& focus, QWidget* control) : focus_(focus) {
            focus_.set_starter(control);
        }
        ~Starter() { focus_.set_starter(nullptr); }
        Starter(const Starter&) = delete;
        Starter& operator=(const Starter&) = delete;

      private:
        ActionFocus& focus_;
    };

  private:
    bool focus_on_page() const;

    QPointer<QWidget> page_;
    QPointer<QWidget> starter_;
    QPointer<QWidget> origin_;
};

}  // namespace velquor::app
