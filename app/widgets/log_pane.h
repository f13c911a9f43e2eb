#pragma once
// A log pane, the RTU log or the Ethernet log: read-only for the user, word-wrapped, in the dark
// log style, 118 characters by 6 lines of its own font. Only the window's log writing adds to it,
// and it keeps a bounded number of lines; the pane counts the lines that limit has dropped, since
// a saved copy of the log must say that it is not whole. Its context menu holds Qt's own entries
// (copy, select all) and "Guardar registro…".

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QContextMenuEvent;
class QMenu;

namespace velquor::app {

inline constexpr char SAVE_LOG_ENTRY[] = "Guardar registro…";

class LogPane : public QPlainTextEdit {
  public:
    explicit LogPane(QWidget* parent);

    // The lines the pane shows, oldest first, each as it stands in the pane (whatever characters
    // a card's reply put in it), without the empty position after the last line break.
    QStringList lines() const;

    // Lines dropped from the top by the line limit since the pane was made.
    std::int64_t dropped_lines() const { return dropped_lines_; }
    void count_dropped_lines(int lines);

    // What "Guardar registro…" does.
    void on_save_requested(std::function<void()> save) { save_ = std::move(save); }

    // The context menu as a right click shows it; the caller owns it.
    QMenu* create_context_menu(const QPoint& position);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::int64_t dropped_lines_ = 0;
    std::function<void()> save_;
};

}  // namespace velquor::app
