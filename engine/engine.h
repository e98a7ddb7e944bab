#pragma once
#include <cstdint>

#include "engine/denoise_frame.h"      // denoiseFrame
#include "engine/driver_decisions.h"   // blurSigmaMax, tiltShiftBandHeight, noiseGateOpens
#include "engine/frame_accumulator.h"  // FrameAccumulator, finishFrame
#include "engine/tilt_shift_blur.h"    // tiltShiftBlurRows, tiltShiftBlurColumns
#include "engine/vignette.h"           // VignetteMask, applyVignette

// The frame processing engine's entry points. A captured frame (8-bit R, G,
// B, A) goes in through ingestFrame; processFrame writes the finished
// tilt-shift picture as 8-bit B, G, R, A. These three alone read
// captureSettings and pipelineFlags: each reads a setting when it needs it
// and hands it to a stage as an argument, and every stage gives up as soon as
// pipelineFlags.abortRequested is set.
//
// Threads: any thread may call these at any time, also at the same time as
// another, and the settings may change meanwhile; the engine's memory stays
// sound whatever the timing.
// - ingestFrame and a finish take turns through accumulationBusy
//   (frame_accumulator.h). A finish without drag shutter filters the sum
//   itself and holds the flag to its end, so an ingest waits for it.
// - A finish with drag shutter filters its copy of the sum through a
//   reference of its own, so an ingest that meanwhile replaces the arrays
//   (another frame size or drag-shutter setting) goes ahead, and the old
//   array goes once the finish is done.
// - loadVignetteMask installs a whole new mask; a finish takes the installed
//   one at its vignette step and keeps it to the end.
// - At most one processFrame runs at a time; its callers see to that (two
//   would share the working array).
//
// Failures: ingestFrame throws std::bad_alloc for a frame whose arrays cannot
// be had, processFrame when the noise filter cannot get its storage,
// loadVignetteMask when the mask cannot be held; each passes on what the
// thread pool throws. A throwing call leaves the engine sound:
// accumulationBusy free, the arrays whole or absent (the next ingest builds
// them afresh), the accumulation not restarted, the old mask in place; the
// next frame of a size that fits goes through.

// Converts the source frame into the engine's float frame or, with drag
// shutter, adds it to the running sum. Blocks while the sum is held.
void ingestFrame(const std::uint8_t* source, std::int32_t width, std::int32_t height, bool dragShutter);

// Finishes what was accumulated into `destination` (width x height x 4 bytes).
// restartAfter == 1 makes the next ingestFrame start a new accumulation.
void processFrame(std::uint8_t* destination, std::int32_t width, std::int32_t height, std::int32_t restartAfter);

// Loads the vignette mask for the current resolution (isFullHD, then isHD).
void loadVignetteMask();
