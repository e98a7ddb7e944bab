#pragma once
#include <QRectF>
#include <cstdint>

// Where the camera's preview layer and the grid lie in the preview area.
struct PreviewLayout {
    QRectF previewLayerFrame;
    QRectF gridFrame;
};

// B: the preview area's bounds; S: the slider bar's width (0 without one).
// On the 4-inch phone at 640x480 the picture moves right of the slider bar
// and the grid half as far, so that it stays centred on the picture; else
// both fill the preview area.
PreviewLayout previewLayout(const QRectF& bounds, float sliderBarWidth, bool isIPhone5, std::int32_t width);
