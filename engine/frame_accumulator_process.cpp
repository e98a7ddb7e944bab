/*
 * Turns the accumulated float frame into the caller's output bytes: the enabled filters run first,
 * then finishFrame averages and converts. With drag shutter the stages filter a copy of the sum,
 * without it they change the sum in place. Abort requests are checked between stages, so an abort
 * seen there leaves the destination unwritten.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "engine/bilateral_filter.h"
#include "engine/engine.h"
#include "engine/frame_accumulator.h"
#include "engine/tilt_shift_blur.h"
#include "engine/vignette.h"

namespace {

constexpr float blurSigmaFullHD = 12.0f;
constexpr float blurSigmaHD = 8.0f;
constexpr float blurSigmaSD = 5.0f;

bool aborted() { return pipelineFlags.abortRequested != 0; }

}  // namespace

float blurSigmaMax(bool isFullHD, bool isHD, float blur) {
    // Full HD wins when both flags are set; in HD alone, a blur of 0.5 gives 0.5 x 8 = 4.
    return blur * (isFullHD ? blurSigmaFullHD : isHD ? blurSigmaHD : blurSigmaSD);
}

bool noiseGateOpens(bool isFullHD, bool isHD, std::int32_t intervalMs) {
    // The bound is inclusive: in HD, 30000 opens the gate and 29999 does not.
    const std::int32_t least = isFullHD ? 60000 : isHD ? 30000 : 10000;
    return intervalMs >= least;
}

void processFrame(std::uint8_t* destination, std::int32_t width, std::int32_t height, std::int32_t restartAfter) {
    FrameAccumulator& acc = frameAccumulator();
    // The count becomes the divisor with drag shutter, so a zero is raised to 1 before it is used.
    if (acc.accumulatedFrames.load() == 0.0f) {
        acc.accumulatedFrames = 1.0f;
        std::fputs("Something is wrong\n", stdout);
        std::fflush(stdout);
    }
    if (!destination || width < 1 || height < 1) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    const bool dragShutter = captureSettings.isDragShutter != 0;
    float divisor = 1.0f;
    if (dragShutter) {
        // One block copy under the flag; the camera goes on adding meanwhile.
        while (acc.accumulationBusy.test_and_set()) std::this_thread::sleep_for(std::chrono::seconds(1));
        // The length must match exactly, as the copy and the stages rely on it: 1920 x 1080 needs
        // 6220800 floats. The pointers must differ, or filtering would alter the sum itself.
        const bool fits = acc.accumulationBuffer && acc.workingBuffer &&
                          acc.workingBuffer != acc.accumulationBuffer.get() && acc.accumulationLength == 3 * pixels;
        if (fits) {
            std::memcpy(acc.workingBuffer, acc.accumulationBuffer.get(), acc.accumulationLength * sizeof(float));
            // Read under the same hold as the copy, since the camera may add another frame once
            // the flag clears.
            divisor = acc.accumulatedFrames.load();
        }
        acc.accumulationBusy.clear();
        if (!fits) return;
    } else {
        while (acc.accumulationBusy.test()) std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!acc.workingBuffer || acc.accumulationLength != 3 * pixels) return;
    }
    float* image = acc.workingBuffer;

    const bool isFullHD = captureSettings.isFullHD != 0;
    const bool isHD = captureSettings.isHD != 0;
    const float sigmaMax = blurSigmaMax(isFullHD, isHD, captureSettings.Blur);

    if (captureSettings.isNoise && !dragShutter && noiseGateOpens(isFullHD, isHD, captureSettings.Interval)) {
        denoiseFrame(image, width, height);
    }
    if (aborted()) return;
    if (captureSettings.isBlur) {
        tiltShiftBlurRows(image, width, height, sigmaMax);
        if (aborted()) return;
        tiltShiftBlurColumns(image, width, height, sigmaMax);
        if (aborted()) return;
    }
    if (captureSettings.isVignette) {
        applyVignette(image, width, height, captureSettings.Vignette);
        if (aborted()) return;
    }

    FinishSettings finish;
    finish.dragShutter = dragShutter;
    finish.divisor = divisor;
    finish.saturate = captureSettings.isSaturation != 0;
    finish.saturation = captureSettings.Saturation;
    finishFrame(image, destination, pixels, finish);

    // Reached only after a completed finish; an aborted one requests no restart. Other values
    // leave an earlier request standing.
    if (restartAfter == 1) acc.restartAccumulation = 1;
}
