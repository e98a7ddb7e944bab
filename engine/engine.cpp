/*
 * Takes the accumulated float frame through noise filter, row blur, column blur and vignette, each
 * optional and in place, then has finishFrame write the destination. An abort seen between stages
 * returns before that write, so the destination keeps its old contents.
 */
#include "engine/engine.h"

#include <cstddef>
#include <cstdio>

#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

namespace {

bool aborted() { return abortSet(pipelineFlags.abortRequested); }

}  // namespace

// The argument decides whether this frame is added to the sum; the setting decides whether the
// accumulator keeps a separate working array.
void ingestFrame(const std::uint8_t* source, std::int32_t width, std::int32_t height, bool dragShutter) {
    frameAccumulator().ingest(source, width, height, dragShutter, captureSettings.isDragShutter != 0);
}

void processFrame(std::uint8_t* destination, std::int32_t width, std::int32_t height, std::int32_t restartAfter) {
    FrameAccumulator& acc = frameAccumulator();
    // With drag shutter this count becomes the divisor, so it must not stay zero.
    if (acc.accumulatedFrames.load() == 0.0f) {
        acc.accumulatedFrames = 1.0f;
        std::fputs("Something is wrong\n", stdout);
        std::fflush(stdout);
    }
    if (!destination || width < 1 || height < 1) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // Read once, so that taking the frame, the noise choice and the finish agree even if the
    // setting changes meanwhile.
    const bool dragShutter = captureSettings.isDragShutter != 0;
    // Without drag shutter this object holds accumulationBusy, and its destructor frees it on
    // every return below.
    const FrameInHand frame = acc.takeForFinish(pixels, dragShutter);
    // Empty when the stored arrays do not match this frame size, or drag shutter is on without a
    // separate working array.
    if (!frame) return;
    float* image = frame.image();
    const AbortFlag& abort = pipelineFlags.abortRequested;

    const bool isFullHD = captureSettings.isFullHD != 0;
    const bool isHD = captureSettings.isHD != 0;
    const float sigmaMax = blurSigmaMax(isFullHD, isHD, captureSettings.Blur);

    if (captureSettings.isNoise && !dragShutter && noiseGateOpens(isFullHD, isHD, captureSettings.Interval)) {
        denoiseFrame(image, {width, height, captureSettings.Noise, abort});
    }
    if (aborted()) return;
    if (captureSettings.isBlur) {
        tiltShiftBlurRows(image, {width, height, sigmaMax, tiltShiftBandHeight(captureSettings), abort});
        if (aborted()) return;
        tiltShiftBlurColumns(image, {width, height, sigmaMax, tiltShiftBandHeight(captureSettings), abort});
        if (aborted()) return;
    }
    if (captureSettings.isVignette) {
        // Holding the pointer here keeps the mask alive while applyVignette uses the raw one.
        const auto mask = vignetteMask();
        applyVignette(image, {mask.get(), width, height, captureSettings.Vignette, abort});
        if (aborted()) return;
    }

    FinishSettings finish;
    finish.dragShutter = dragShutter;
    finish.divisor = frame.divisor();
    finish.saturate = captureSettings.isSaturation != 0;
    finish.saturation = captureSettings.Saturation;
    finishFrame(image, destination, pixels, finish);

    // Reached after a completed finish only; an aborted one leaves the accumulation running.
    if (restartAfter == 1) acc.restartAccumulation = 1;
}

void loadVignetteMask() {
    // 1920x1080 sets isHD as well, so the larger size is tested first.
    const char* resource = vignetteMaskResource(captureSettings.isFullHD != 0, captureSettings.isHD != 0);
    installVignetteMask(readVignetteMask(resource));
}
