#pragma once
#include <cstdint>

#include "settings/relaxed.h"

struct CaptureSettings;

// What the main screen's controls show, from the recording flag and the
// settings. Plain functions: any thread.
struct MainScreenState {
    bool optionsEnabled;
    bool frameTimeShown;       // txtFrame
    bool previewShown;         // txtPreview and processedPreview
    bool recordingLabelsShown; // txtLength, recordIndicator, txtNext
    bool blurLinesHidden;
    bool gridShown;
    double gridAlpha;
};
MainScreenState mainScreenState(bool recording, bool isPreview, bool isShowGrid);

// The band depth setting of the current resolution: BlurDistFullHD, else
// BlurDistHD, else BlurDist, by isFullHD and isHD.
Relaxed<float>& bandDepthSetting(CaptureSettings& settings);

// The slider's value for a band depth: the depth over half the frame height
// (whole rows); 0 for a frame without rows.
float bandSliderValue(float depth, std::int32_t height);
// The band depth for a slider value: value x height x 0.5.
float bandDepthForSliderValue(float value, std::int32_t height);
