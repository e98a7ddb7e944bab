/*
 * Holds the settings record and restores it by copying from a newly constructed one, so the
 * initialisers in the struct remain the place where defaults are stated.
 */
#include "settings/capture_settings.h"

CaptureSettings captureSettings;

// A field added to the struct needs a line here as well. Each copy is a separate store, so another
// thread may meanwhile see some fields reset and others not.
void CaptureSettings::resetToDefaults() {
    const CaptureSettings defaults;
    isHD = defaults.isHD;
    isFullHD = defaults.isFullHD;
    isFront = defaults.isFront;
    Width = defaults.Width;
    Height = defaults.Height;
    Interval = defaults.Interval;
    isBlur = defaults.isBlur;
    isSaturation = defaults.isSaturation;
    isVignette = defaults.isVignette;
    isNoise = defaults.isNoise;
    Blur = defaults.Blur;
    Saturation = defaults.Saturation;
    Noise = defaults.Noise;
    Vignette = defaults.Vignette;
    BlurDistFullHD = defaults.BlurDistFullHD;
    BlurDistHD = defaults.BlurDistHD;
    BlurDist = defaults.BlurDist;
    isPreview = defaults.isPreview;
    isLockFocus = defaults.isLockFocus;
    isLockExposure = defaults.isLockExposure;
    isLockWhiteBalance = defaults.isLockWhiteBalance;
    isProximity = defaults.isProximity;
    isDragShutter = defaults.isDragShutter;
    notSaved = defaults.notSaved;
    MovieFPS = defaults.MovieFPS;
    isShowGrid = defaults.isShowGrid;
}
