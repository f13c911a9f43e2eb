#pragma once
// The two brand pictures: the header logo, shown reduced by a whole factor so that a large file
// still fits the header band, and the window icon.

#include <QImage>

namespace velquor::app {

inline constexpr char LOGO_FILE[] = "velquor-logo.png";
inline constexpr char APP_ICON_FILE[] = "velquor-app-icon.png";

// max(1, width / 70): a 280-pixel logo is shown 70 pixels wide, one under 140 unchanged.
int logo_reduction_factor(int width);

// Keeps every factor-th pixel in each direction, starting with the first.
QImage subsample(const QImage& image, int factor);

}  // namespace velquor::app
