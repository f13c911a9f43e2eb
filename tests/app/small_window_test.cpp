// At the smallest size the window allows, 960 x 640, every control of every tab can still be
// reached: a page narrower than its content scrolls sideways as well as up and down, and scrolling
// to a control brings it whole into view (as much of it as the view can hold). A window wide enough
// shows no sideways scrollbar.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

class SmallWindowTest : public AppTest {
  protected:
    QScrollArea* page_area(int tab) const {
        return qobject_cast<QScrollArea*>(app->tab_contents[tab]->parentWidget()->parentWidget());
    }

    // The controls of a page the technician can see and work with now.
    std::vector<QWidget*> controls_of(int tab) const {
        QWidget* content = app->tab_contents[tab];
        std::vector<QWidget*> found;
        for (QWidget* w : content->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) != nullptr ||
                                 qobject_cast<QComboBox*>(w) != nullptr ||
                                 qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
                                 qobject_cast<QPlainTextEdit*>(w) != nullptr ||
                                 (qobject_cast<QLineEdit*>(w) != nullptr &&
                                  qobject_cast<QAbstractSpinBox*>(w->parentWidget()) == nullptr &&
                                  qobject_cast<QComboBox*>(w->parentWidget()) == nullptr);
            if (control && w->isVisibleTo(content)) {
                found.push_back(w);
            }
        }
        return found;
    }

    static std::string describe(const QWidget* w) {
        std::string name = w->metaObject()->className();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            name += " \"" + b->text().toStdString() + "\"";
        }
        return name;
    }

    // Moves the scrollbars as the technician would, just far enough to bring the whole control
    // into view (ensureWidgetVisible() would only bring a text field's cursor).
    static void scroll_to(QScrollArea* area, const QWidget* control) {
        const QRect place(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
        const auto bring = [](QScrollBar* bar, int first, int last, int view) {
            int value = bar->value();
            if (last + 1 > value + view) {
                value = last + 1 - view;
            }
            if (first < value) {
                value = first;
            }
            bar->setValue(value);
        };
        bring(area->horizontalScrollBar(), place.left(), place.right(), area->viewport()->width());
        bring(area->verticalScrollBar(), place.top(), place.bottom(), area->viewport()->height());
    }

    // Every control of the tab, scrolled to, lies whole in the page's view, and any sideways
    // scrolling that took is one the technician can do too.
    void expect_every_control_reachable(int tab) {
        app->notebook->setCurrentIndex(tab);
        run_for(50);
        QScrollArea* area = page_area(tab);
        ASSERT_NE(area, nullptr);
        const std::vector<QWidget*> controls = controls_of(tab);
        ASSERT_FALSE(controls.empty());
        for (QWidget* control : controls) {
            area->horizontalScrollBar()->setValue(0);
            area->verticalScrollBar()->setValue(0);
            scroll_to(area, control);
            const QRect in_view(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            // A control wider than the view (the RTU log) fills the view instead.
            const QSize whole = control->size().boundedTo(area->viewport()->size());
            EXPECT_EQ(area->viewport()->rect().intersected(in_view).size(), whole)
                << "tab " << tab << ": " << describe(control) << " stays out of view at "
                << in_view.x() << "," << in_view.y() << " " << in_view.width() << "x"
                << in_view.height();
            if (area->horizontalScrollBar()->value() != 0) {
                EXPECT_TRUE(area->horizontalScrollBar()->isVisible())
                    << "tab " << tab << ": " << describe(control)
                    << " is reached only by a sideways scroll the page does not offer";
            }
        }
    }

    void at_minimum_size() {
        show_window();
        root->setWindowState(Qt::WindowNoState);
        root->resize(root->minimumSize());
        ASSERT_TRUE(wait_until([this] { return root->size() == QSize(960, 640); }));
        run_for(50);
    }
};

TEST_F(SmallWindowTest, EveryControlOfEveryTabCanBeScrolledIntoView) {
    at_minimum_size();
    expect_every_control_reachable(0);
    // The outputs tab with its free-command frame open.
    probe(app->outputs).network_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::network_selection_changed(app->outputs);
    probe(app->outputs).command_advanced_var.set(true);
    TabProbe::toggle_advanced_command(app->outputs);
    expect_every_control_reachable(1);
    // The inputs tab under each protocol: the read button, then the text queries.
    expect_every_control_reachable(2);
    probe(app->inputs).input_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::input_protocol_changed(app->inputs);
    probe(app->inputs).input_command_advanced_var.set(true);
    TabProbe::toggle_input_advanced_command(app->inputs);
    expect_every_control_reachable(2);
}

TEST_F(SmallWindowTest, SidewaysScrollbarOnlyWhenTheWindowIsNarrowerThanThePage) {
    at_minimum_size();
    for (int tab = 0; tab < 3; ++tab) {
        app->notebook->setCurrentIndex(tab);
        QScrollArea* area = page_area(tab);
        run_for(50);
        const bool narrower = area->viewport()->width() < area->widget()->sizeHint().width();
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), narrower)
            << "tab " << tab << " at 960 px: page asks " << area->widget()->sizeHint().width()
            << " px, view " << area->viewport()->width();
        // Both output tabs need more than 960 px.
        if (tab < 2) {
            EXPECT_TRUE(narrower) << "tab " << tab;
        }
    }
    root->resize(2400, 1000);
    for (int tab = 0; tab < 3; ++tab) {
        app->notebook->setCurrentIndex(tab);
        QScrollArea* area = page_area(tab);
        EXPECT_TRUE(wait_until([area] { return !area->horizontalScrollBar()->isVisible(); }))
            << "tab " << tab << " at 2400 px: page " << area->widget()->width() << " px (asks "
            << area->widget()->sizeHint().width() << "), view " << area->viewport()->width();
    }
}

}  // namespace
}  // namespace velquor::app::testing
