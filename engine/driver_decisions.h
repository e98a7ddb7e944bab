#pragma once
#include <cstdint>

struct CaptureSettings;

// Decisions of the per-frame driver from the settings of the moment: plain
// functions of the values they are given.

// The tilt-shift blur's strongest sigma for the frame size (isFullHD is
// tested before isHD, which 1920x1080 also sets).
float blurSigmaMax(bool isFullHD, bool isHD, float blur);

// The depth of each blurred zone in rows: the band setting of the frame size.
float tiltShiftBandHeight(const CaptureSettings& settings);

// Whether the interval leaves the noise filter time enough at this frame size.
bool noiseGateOpens(bool isFullHD, bool isHD, std::int32_t intervalMs);
