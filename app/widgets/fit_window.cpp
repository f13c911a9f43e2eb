#include "app/widgets/fit_window.h"

#include <algorithm>

namespace velquor::app {

WindowFit fit_window(QSize requested, QSize screen) {
    const int available_width = std::max(960, screen.width() - 60);
    const int available_height = std::max(640, screen.height() - 100);
    const int width = std::min(requested.width(), available_width);
    const int height = std::min(requested.height(), available_height);
    // The halving drops the remainder; a negative difference ends at 0 through the max.
    const int x = std::max(0, (screen.width() - width) / 2);
    const int y = std::max(0, (screen.height() - height) / 2 - 20);
    WindowFit fit;
    fit.geometry = QRect(x, y, width, height);
    fit.maximise = requested.width() > available_width || requested.height() > available_height;
    return fit;
}

}  // namespace velquor::app
