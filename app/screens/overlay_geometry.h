#pragma once
#include <cstdint>

#include "app/screens/device_table.h"

struct CaptureSettings;

// Where the overlays over the live picture draw, in points of the overlay
// view, from the settings, the device class and the preview scales.

// Points from the top of the view to the top edge of the video picture.
int bandLineOffset(DeviceClass device, bool wideVideo);

// What the band lines of the current resolution stand on: the band depth in
// frame rows, the frame pixels per point, and the picture's offset.
struct BandLineBasis {
    float depth;
    float scale;
    int offset;
};

// By isFullHD, then isHD, else 640x480, with the scales given for each.
BandLineBasis bandLineBasis(const CaptureSettings& settings, DeviceClass device, float scaleFullHD, float scaleHD,
                            float scaleSD);

// The two band lines' heights in a view `viewHeight` points high (whole).
struct BandLines {
    float top;
    float bottom;
};
BandLines bandLines(int viewHeight, const BandLineBasis& basis);

// The rule-of-thirds grid over the video picture, fitted whole and centred in
// a view of `viewWidth` x `viewHeight` whole points.
struct GridLines {
    int width = 0, height = 0;  // the video rectangle
    int left = 0, right = 0, top = 0, bottom = 0;
    int upperRow = 0, lowerRow = 0;       // heights of the two horizontal lines
    int leftColumn = 0, rightColumn = 0;  // places of the two vertical lines
    bool empty() const { return width <= 0 || height <= 0; }
};
// Empty when the view or the video has no area.
GridLines gridLines(int viewWidth, int viewHeight, std::int32_t videoWidth, std::int32_t videoHeight);
