#pragma once
#include <cstdint>

#include "engine/bilateral_filter.h"   // denoiseFrame
#include "engine/frame_accumulator.h"  // FrameAccumulator and the driver's decisions
#include "engine/tilt_shift_blur.h"    // tiltShiftBlurRows, tiltShiftBlurColumns
#include "engine/vignette.h"           // VignetteMask, applyVignette

// The frame processing engine's entry points. A captured frame (8-bit R, G,
// B, A) goes in through ingestFrame; processFrame writes the finished
// tilt-shift picture as 8-bit B, G, R, A. Settings come from captureSettings,
// and every stage gives up as soon as pipelineFlags.abortRequested is set.

// Converts the source frame into the engine's float frame or, with drag
// shutter, adds it to the running sum. Blocks while the sum is being copied.
void ingestFrame(const std::uint8_t* source, std::int32_t width, std::int32_t height, bool dragShutter);

// Finishes what was accumulated into `destination` (width x height x 4 bytes).
// restartAfter == 1 makes the next ingestFrame start a new accumulation.
void processFrame(std::uint8_t* destination, std::int32_t width, std::int32_t height, std::int32_t restartAfter);

// Loads the vignette mask for the current resolution (isFullHD, then isHD).
void loadVignetteMask();
