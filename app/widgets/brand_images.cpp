/*
 * Picks a whole reduction factor for a picture and shrinks it by dropping pixels, without
 * blending.
 */
#include "app/widgets/brand_images.h"

#include <algorithm>

namespace velquor::app {

int logo_reduction_factor(int width) {
    return std::max(1, width / 70);
}

QImage subsample(const QImage& image, int factor) {
    if (factor <= 1 || image.isNull()) {
        return image;
    }
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    // Rounds up so a partial last block still gives a pixel: width 10 with factor 3 makes 4
    // columns, read from 0, 3, 6 and 9, inside the source.
    const int width = (source.width() + factor - 1) / factor;
    const int height = (source.height() + factor - 1) / factor;
    QImage reduced(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y * factor));
        auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(y));
        for (int x = 0; x < width; ++x) {
            out[x] = in[x * factor];
        }
    }
    return reduced;
}

}  // namespace velquor::app
