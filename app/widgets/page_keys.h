#pragma once
// The keys a tab's page answers wherever its focus is, once the focused control has let them pass
// (a field keeps the keys it edits with): Return or Enter presses the focused push button, as
// Space does, and each key given its own action runs it.

#include <QObject>
#include <functional>
#include <map>

class QAbstractSpinBox;
class QLineEdit;
class QWidget;

namespace velquor::app {

class PageKeys : public QObject {
  public:
    // Watches `page` and every control on it; goes with the page.
    explicit PageKeys(QWidget* page);

    // `action` runs when `key` is pressed without modifiers on the page.
    void on_key(int key, std::function<void()> action);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* page_;
    std::map<int, std::function<void()>> actions_;
};

// `button` is pressed, if it is enabled: the keyboard's way to what a click does.
void press_if_enabled(QWidget* button);

// Return in `field` presses `button`, if it is enabled, once the field has taken what was typed.
void press_on_return(QLineEdit* field, QWidget* button);
void press_on_return(QAbstractSpinBox* field, QWidget* button);

}  // namespace velquor::app
