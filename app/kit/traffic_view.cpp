/*
 * Carries recorded frames from a bounded recorder into a scrolling text pane. The check box drives
 * _set_open, which shows the body and attaches or detaches the recorder; take_pass then drains the
 * recorder and show_frames appends the batch as text. Frames can be lost at two places, the
 * recorder's bound and the pane's line limit, and both losses end in the pane's one dropped-lines
 * count.
 */
#include "app/kit/traffic_view.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/kit/tab_widgets.h"
#include "app/widgets/log_pane.h"
#include "procedures/frame_lines.h"

namespace velquor::app {

namespace {

constexpr int VIEW_LINES = 14;

}  // namespace

void TrafficTrace::set_recording(bool on) {
    if (!on) {
        tap_.attach(nullptr);
    }
    // Whatever a report still running at the detach left, or an earlier opening kept, is old.
    (void)recorder_.take_all();
    // Attached only after the clearing, so that no new frame is thrown away with the old ones.
    if (on) {
        tap_.attach(&recorder_);
    }
}

void TrafficTrace::take_pass() {
    if (!recording() || view_ == nullptr || view_->frozen()) {
        return;
    }
    const FrameRecorder::Batch batch = recorder_.take_all();
    // A batch with drops but no frames still goes through, for the pane's count.
    if (!batch.frames.empty() || batch.dropped != 0) {
        view_->show_frames(batch);
    }
}

TrafficView::TrafficView(QWidget* parent, TrafficTrace& trace) : QWidget(parent), trace_(trace) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    toggle = new QCheckBox(QStringLiteral("Tráfico"), this);
    column->addWidget(toggle, 0, Qt::AlignLeft);

    body = new QWidget(this);
    auto* inside = new QVBoxLayout(body);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(4);
    auto* tools = new QHBoxLayout();
    tools->setSpacing(8);
    freeze_check = new QCheckBox(QStringLiteral("Congelar"), body);
    save_button = button(QString::fromUtf8(SAVE_LOG_ENTRY), nullptr, body);
    tools->addWidget(freeze_check);
    tools->addWidget(save_button);
    tools->addWidget(
        muted(QStringLiteral("Últimas %1 tramas").arg(TrafficTrace::KEPT_FRAMES), body));
    tools->addStretch(1);
    inside->addLayout(tools);
    pane = new LogPane(body);
    // One frame a line: a hex dump reads best unbroken, and a line that does not wrap costs the
    // layout least at the rate a walk sends.
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setMaximumBlockCount(static_cast<int>(TrafficTrace::KEPT_FRAMES));
    const QFontMetrics metrics(pane->font());
    pane->setFixedHeight(metrics.lineSpacing() * VIEW_LINES + 16 + 2 * pane->frameWidth() +
                         pane->horizontalScrollBar()->sizeHint().height());
    inside->addWidget(pane);
    column->addWidget(body);

    trace_.show_in(this);
    QObject::connect(toggle, &QCheckBox::toggled, this, [this](bool on) { _set_open(on); });
    // The box starts unchecked and emits no toggled signal for it, so the closed state is set
    // here.
    _set_open(false);
}

bool TrafficView::frozen() const {
    return freeze_check->isChecked();
}

void TrafficView::_set_open(bool open) {
    body->setVisible(open);
    trace_.set_recording(open);
}

void TrafficView::show_frames(const FrameRecorder::Batch& batch) {
    QString text;
    for (const FrameRecorder::Recorded& recorded : batch.frames) {
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += QString::fromStdString(describe_frame(recorded.frame).text());
    }
    std::int64_t trimmed = 0;
    if (!batch.frames.empty()) {
        QTextDocument* document = pane->document();
        const bool empty = document->isEmpty();
        // An empty document still has one block, so it is counted as zero lines here.
        const std::int64_t before = empty ? 0 : document->blockCount();
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        // One change for the document and its layout, and one trim past the bound.
        cursor.beginEditBlock();
        cursor.insertText(empty ? text : QLatin1Char('\n') + text);
        cursor.endEditBlock();
        // Lines expected minus lines left: 1999 before plus 5 new frames make 2004, and with 2000
        // kept, 4 were trimmed. This relies on each frame being one line.
        trimmed = before + static_cast<std::int64_t>(batch.frames.size()) - document->blockCount();
    }
    pane->count_dropped_lines(static_cast<int>(trimmed + static_cast<std::int64_t>(batch.dropped)));
    QScrollBar* bar = pane->verticalScrollBar();
    // Each batch scrolls to the newest line, so reading older ones in peace needs the freeze.
    bar->setValue(bar->maximum());
}

void TrafficView::on_save_requested(std::function<void()> save) {
    // The pane takes its copy first, since the button's lambda then moves `save` away. Another
    // call adds a second click handler rather than replacing the first.
    pane->on_save_requested(save);
    QObject::connect(save_button, &QPushButton::clicked, this, [save = std::move(save)] {
        if (save) {
            save();
        }
    });
}

}  // namespace velquor::app
