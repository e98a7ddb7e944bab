#pragma once
#include <cstdint>

#include "settings/relaxed.h"

// Every option of the application in one process-wide record. The fields bear
// the names of their user-defaults keys; switches are bytes holding 0 or 1,
// Width, Height and Interval are 32-bit signed integers, the rest 32-bit floats.
// Field order is the order in which the settings are saved and loaded.
struct CaptureSettings {
    Relaxed<std::uint8_t> isHD{0};       // 1280x720, and also set for 1920x1080
    Relaxed<std::uint8_t> isFullHD{0};   // 1920x1080
    Relaxed<std::uint8_t> isFront{0};
    Relaxed<std::int32_t> Width{640};
    Relaxed<std::int32_t> Height{480};
    Relaxed<std::int32_t> Interval{1000};  // ms between taken frames; 0 takes every frame
    Relaxed<std::uint8_t> isBlur{1};
    Relaxed<std::uint8_t> isSaturation{1};
    Relaxed<std::uint8_t> isVignette{0};
    Relaxed<std::uint8_t> isNoise{0};
    Relaxed<float> Blur{1.0f};
    Relaxed<float> Saturation{1.0f};
    Relaxed<float> Noise{0.0f};        // 0, 1 or 2
    Relaxed<float> Vignette{0.0f};
    Relaxed<float> BlurDistFullHD{360.0f};  // rows over which the blur fades out, per size
    Relaxed<float> BlurDistHD{240.0f};
    Relaxed<float> BlurDist{160.0f};
    Relaxed<std::uint8_t> isPreview{1};
    // Read only when the store holds them.
    Relaxed<std::uint8_t> isLockFocus{1};
    Relaxed<std::uint8_t> isLockExposure{0};
    Relaxed<std::uint8_t> isLockWhiteBalance{1};
    Relaxed<std::uint8_t> isProximity{0};
    Relaxed<std::uint8_t> isDragShutter{0};
    Relaxed<std::uint8_t> notSaved{0};
    Relaxed<float> MovieFPS{24.0f};
    Relaxed<std::uint8_t> isShowGrid{0};

    // Puts every field back to its built-in default (for tests and a fresh start).
    void resetToDefaults();
};

extern CaptureSettings captureSettings;
