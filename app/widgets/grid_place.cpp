#include "app/widgets/grid_place.h"

#include <QGridLayout>
#include <QWidget>
#include <QWidgetItem>

namespace velquor::app {

namespace {

class PaddedWidgetItem : public QWidgetItem {
  public:
    PaddedWidgetItem(QWidget* widget, Gaps around) : QWidgetItem(widget), gaps_(around) {}

    QSize sizeHint() const override { return grow(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return grow(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override {
        QSize size = QWidgetItem::maximumSize();
        if (isEmpty() || placing_) {
            return size;
        }
        if (size.width() < QWIDGETSIZE_MAX) {
            size.rwidth() += gaps_.left + gaps_.right;
        }
        if (size.height() < QWIDGETSIZE_MAX) {
            size.rheight() += gaps_.top + gaps_.bottom;
        }
        return size;
    }
    int heightForWidth(int width) const override {
        if (placing_) {
            return QWidgetItem::heightForWidth(width);
        }
        return QWidgetItem::heightForWidth(width - gaps_.left - gaps_.right) + gaps_.top +
               gaps_.bottom;
    }
    void setGeometry(const QRect& rect) override {
        // The base class sizes an aligned widget by this item's hints; within the gaps those
        // must be the widget's own, or the widget grows by the gaps and its content drifts.
        placing_ = true;
        QWidgetItem::setGeometry(rect.adjusted(gaps_.left, gaps_.top, -gaps_.right, -gaps_.bottom));
        placing_ = false;
    }

  private:
    QSize grow(QSize size) const {
        if (isEmpty() || placing_) {
            return size;
        }
        return size + QSize(gaps_.left + gaps_.right, gaps_.top + gaps_.bottom);
    }

    Gaps gaps_;
    bool placing_ = false;
};

}  // namespace

void place(QGridLayout* grid, QWidget* widget, int row, int column, Gaps around,
           Qt::Alignment alignment, int row_span, int column_span) {
    grid->addItem(new PaddedWidgetItem(widget, around), row, column, row_span, column_span,
                  alignment);
    // As QLayout::addWidget does: a child added to a window already on screen shows with it,
    // unless it was hidden on purpose.
    const QWidget* parent = widget->parentWidget();
    if (parent != nullptr && parent->isVisible() &&
        !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        widget->show();
    }
}

QGridLayout* bare_grid(QWidget* parent) {
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

}  // namespace velquor::app
