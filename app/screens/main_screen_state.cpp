/*
 * Derives what the controls show and converts between band depth and slider value.
 */
#include "app/screens/main_screen_state.h"

#include "settings/capture_settings.h"

MainScreenState mainScreenState(bool recording, bool isPreview, bool isShowGrid) {
    MainScreenState s{};
    s.optionsEnabled = !recording;
    s.frameTimeShown = recording && isPreview;
    s.previewShown = isPreview;
    s.recordingLabelsShown = recording;
    s.blurLinesHidden = recording;
    s.gridShown = isShowGrid;
    s.gridAlpha = isShowGrid ? 1.0 : 0.0;
    return s;
}

// Returns the setting itself, not a copy, so callers can also write through it. Full HD goes first
// because it sets isHD as well.
Relaxed<float>& bandDepthSetting(CaptureSettings& settings) {
    if (settings.isFullHD) return settings.BlurDistFullHD;
    if (settings.isHD) return settings.BlurDistHD;
    return settings.BlurDist;
}

// At height 480 a depth of 120 gives 120 / 240 = 0.5, and bandDepthForSliderValue turns 0.5 back
// into 120.
float bandSliderValue(float depth, std::int32_t height) {
    const std::int32_t half = height / 2;
    if (half <= 0) return 0.0f;
    return depth / static_cast<float>(half);
}

float bandDepthForSliderValue(float value, std::int32_t height) {
    return value * static_cast<float>(height) * 0.5f;
}
