// The self-test's checks, step by step. Each step drives the window only through the operations
// its controls call, then compares what a user would see with fixed expectations.
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include "app/communication_tester_app.h"
#include "selftest/expect.h"
#include "selftest/session.h"

namespace velquor::communication_selftest {
namespace {

QStringList tab_titles(const QTabWidget& notebook) {
    QStringList titles;
    for (int i = 0; i < notebook.count(); ++i) {
        titles << notebook.tabText(i);
    }
    return titles;
}

void check_window_title(Session& s) {
    expect_eq(QStringLiteral("window title"), s.root.windowTitle(),
              QStringLiteral("Velquor Communication Tester 2.7.4"));
}

void check_brand_images(Session& s) {
    expect_true(QStringLiteral("logo_image present"), !s.app.logo_image.isNull());
    expect_true(QStringLiteral("app_icon_image present"), !s.app.app_icon_image.isNull());
}

void check_notebook_tabs(Session& s) {
    expect_eq(QStringLiteral("notebook tab titles"),
              tab_titles(required(s.app.notebook, "notebook")),
              QStringList{QStringLiteral("RTU · Salidas"), QStringLiteral("Ethernet · Salidas"),
                          QStringLiteral("Ethernet · Entradas")});
}

void check_rtu_card_rows(Session& s) {
    expect_eq(QStringLiteral("visible_card_count"), s.app.rtu.visible_card_count, 1);
}

}  // namespace

std::vector<Check> standard_checks() {
    // Steps 5 to 28 drive the two Ethernet tabs; they join this list as those tabs are built.
    return {
        {1, QStringLiteral("window title"), check_window_title},
        {2, QStringLiteral("brand images loaded"), check_brand_images},
        {3, QStringLiteral("notebook tabs"), check_notebook_tabs},
        {4, QStringLiteral("RTU card rows at start"), check_rtu_card_rows},
    };
}

}  // namespace velquor::communication_selftest
