/*
 * Maps the frame size flags and settings to blur strength, band depth and the noise filter's
 * go-ahead, keeping no state.
 */
#include "engine/driver_decisions.h"

#include "settings/capture_settings.h"

namespace {

constexpr float blurSigmaFullHD = 12.0f;
constexpr float blurSigmaHD = 8.0f;
constexpr float blurSigmaSD = 5.0f;

}  // namespace

float blurSigmaMax(bool isFullHD, bool isHD, float blur) {
    return blur * (isFullHD ? blurSigmaFullHD : isHD ? blurSigmaHD : blurSigmaSD);
}

float tiltShiftBandHeight(const CaptureSettings& settings) {
    if (settings.isFullHD) return settings.BlurDistFullHD;
    if (settings.isHD) return settings.BlurDistHD;
    return settings.BlurDist;
}

bool noiseGateOpens(bool isFullHD, bool isHD, std::int32_t intervalMs) {
    // The bound itself passes: with isHD alone, 30000 opens the gate and 29999 does not.
    const std::int32_t least = isFullHD ? 60000 : isHD ? 30000 : 10000;
    return intervalMs >= least;
}
