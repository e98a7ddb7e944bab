/*
 * Computes where the overlays draw their lines, in view coordinates: two horizontal band lines and
 * a grid of thirds over the video picture. For the band, bandLineBasis picks depth, scale and
 * offset from the settings, and bandLines turns them into positions.
 */
#include "app/screens/overlay_geometry.h"

#include "settings/capture_settings.h"

int bandLineOffset(DeviceClass device, bool wideVideo) {
    switch (device) {
        case DeviceClass::Pad: return wideVideo ? 39 + 86 : 39;
        case DeviceClass::FourInchPhone: return wideVideo ? 15 : 0;
        case DeviceClass::OtherPhone: break;
    }
    return wideVideo ? 40 : 0;
}

BandLineBasis bandLineBasis(const CaptureSettings& settings, DeviceClass device, float scaleFullHD, float scaleHD,
                            float scaleSD) {
    // Full HD is tested first because its resolution also sets isHD.
    if (settings.isFullHD) return {settings.BlurDistFullHD, scaleFullHD, bandLineOffset(device, true)};
    if (settings.isHD) return {settings.BlurDistHD, scaleHD, bandLineOffset(device, true)};
    return {settings.BlurDist, scaleSD, bandLineOffset(device, false)};
}

BandLines bandLines(int viewHeight, const BandLineBasis& basis) {
    // With depth 60, scale 2, offset 15 and a view 320 high, d is 30 and the lines lie at 45 and
    // 275. The scale must not be 0.
    const float d = basis.depth / basis.scale;
    const float top = static_cast<float>(basis.offset) + d;
    const float bottom = static_cast<float>(viewHeight - basis.offset) - d;
    return {top, bottom};
}

GridLines gridLines(int viewWidth, int viewHeight, std::int32_t videoWidth, std::int32_t videoHeight) {
    GridLines g;
    if (viewWidth <= 0 || viewHeight <= 0 || videoWidth <= 0 || videoHeight <= 0) return g;
    const float videoAspect = static_cast<float>(videoWidth) / static_cast<float>(videoHeight);
    const float viewAspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
    // Fits the picture inside the view: 640x480 video in a 568x320 view gives 426x320, with left
    // 71 and right 497.
    if (videoAspect >= viewAspect) {
        g.width = viewWidth;
        g.height = static_cast<int>(static_cast<float>(viewWidth) / videoAspect);
    } else {
        g.height = viewHeight;
        g.width = static_cast<int>(static_cast<float>(viewHeight) * videoAspect);
    }
    g.left = viewWidth / 2 - g.width / 2;
    g.right = g.width / 2 + viewWidth / 2;
    g.top = viewHeight / 2 - g.height / 2;
    g.bottom = g.height / 2 + viewHeight / 2;
    g.upperRow = g.top + g.height / 3;
    g.lowerRow = g.bottom - g.height / 3;
    g.leftColumn = g.left + g.width / 3;
    g.rightColumn = g.right - g.width / 3;
    return g;
}
