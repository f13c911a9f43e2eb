#include "app/widgets/log_pane.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QTextBlock>
#include <memory>

namespace velquor::app {

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setProperty("log", true);
    setReadOnly(true);
    // Nobody undoes a log line; an undo history would keep every line and every trim for the
    // whole session, and the window's memory would grow with every walk cycle.
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines break between words; a card's reply with no blank in it breaks where it must rather
    // than scroll the pane sideways.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    // The size counts in the pane's own font (the style sheet's), plus its inner margins.
    ensurePolished();
    const QFontMetrics metrics(font());
    setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 118 + 20);
    // The style's padding already sits between the pane's edge and its viewport (the contents
    // margins); inside the viewport only the document's own margin comes on top of the lines.
    const QMargins around = contentsMargins();
    setFixedHeight(metrics.lineSpacing() * 6 + 2 * qRound(document()->documentMargin()) +
                   around.top() + around.bottom());
}

QStringList LogPane::lines() const {
    // Block by block rather than through toPlainText(), which would turn a non-breaking space
    // of a card's reply into a plain one.
    QStringList out;
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        out << block.text();
    }
    if (!out.isEmpty() && out.last().isEmpty()) {
        out.removeLast();
    }
    return out;
}

void LogPane::count_dropped_lines(int lines) {
    if (lines > 0) {
        dropped_lines_ += lines;
    }
}

QMenu* LogPane::create_context_menu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    menu->addSeparator();
    QAction* save = menu->addAction(QString::fromUtf8(SAVE_LOG_ENTRY));
    QObject::connect(save, &QAction::triggered, this, [this] {
        if (save_) {
            save_();
        }
    });
    return menu;
}

void LogPane::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(create_context_menu(event->pos()));
    menu->exec(event->globalPos());
}

}  // namespace velquor::app
