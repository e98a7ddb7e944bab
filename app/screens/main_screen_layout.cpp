/*
 * Works out the frames of the preview layer and the grid.
 */
#include "app/screens/main_screen_layout.h"

PreviewLayout previewLayout(const QRectF& bounds, float sliderBarWidth, bool isIPhone5, std::int32_t width) {
    if (!isIPhone5 || width != 640) return {bounds, bounds};
    const float s = sliderBarWidth;
    const QRectF layer(s, bounds.y(), static_cast<float>(bounds.width()) - s, bounds.height());
    // With bounds of 568 at x 0 and a bar of 60, the layer spans 60 to 568 and the grid 30 to 598;
    // both centre on 314.
    const QRectF grid(s * 0.5f, bounds.y(), bounds.width(), bounds.height());
    return {layer, grid};
}
