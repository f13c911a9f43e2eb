#pragma once
// What every tab of the window is to the shell that holds it. The shell keeps its tabs in one list
// (CommunicationTesterApp::Tabs), builds each into a page of its own, hands each worker event to
// the one tab whose `apply` takes it, tells them all of the close request and waits for their
// workers before it lets the window go. A new tab is a type that implements this, with its
// events (each applied by exactly one tab), added to that list.
//
// A tab reaches the shell only through its TabHost. Its operations take what a worker needs from
// the host on the UI thread, before the worker starts: a worker never calls the host. Its enabling
// rules ask TabHost::may_enable_traffic(), so nothing opens the way to device traffic once the
// window is closing.

#include <QString>
#include <optional>
#include <vector>

class QThread;
class QWidget;

namespace velquor::app {

class Tab {
  public:
    // The notebook's label for the tab's page.
    virtual QString title() const = 0;
    // Builds the tab's widgets into `content`, the scrolled frame of its page.
    virtual void build(QWidget* content) = 0;
    // The close request: say so and lock the controls that start device traffic, for good.
    virtual void on_close_request() = 0;
    // The handles of the tab's workers (empty ones included); the window goes away only once
    // none of them is alive.
    virtual std::vector<const QThread*> worker_handles() const = 0;
    // The cards that a walk ended by the close request may have left with a relay on, as one
    // line of the window's last warning; nothing when there are none.
    virtual std::optional<QString> unconfirmed_switch_off_at_close() const { return std::nullopt; }

  protected:
    ~Tab() = default;
};

}  // namespace velquor::app
