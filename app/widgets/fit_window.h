#pragma once
// The window's first size and place: its natural size, cut down to what the screen leaves free
// (never below the 960 x 640 minimum), centred a little above the middle, and maximised when the
// natural size did not fit.

#include <QRect>
#include <QSize>

namespace velquor::app {

struct WindowFit {
    QRect geometry;
    bool maximise = false;
};

WindowFit fit_window(QSize requested, QSize screen);

}  // namespace velquor::app
