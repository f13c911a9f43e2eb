#pragma once
// The enabling state of a control in the window's own three words: "normal", "readonly" (a combo
// box that offers its list but takes no typing, or a read-only text field) or "disabled". Tests
// and the self-test compare controls against the enabling tables with it.

#include <QString>

class QWidget;

namespace velquor::app {

QString enabling_state(const QWidget* widget);

}  // namespace velquor::app
