#include "app/capture/pipeline_rebuild.h"

#include <new>
#include <optional>

#include "app/capture/frame_buffers.h"
#include "app/capture/frame_size.h"
#include "app/capture/pending_resolution.h"
#include "app/capture/rebuild_alerts.h"
#include "app/capture/video_grabber.h"
#include "engine/engine.h"
#include "platform/base/log.h"
#include "platform/base/serial_queue.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

namespace {

PendingResolution resolutionInUse() {
    return {captureSettings.Width, captureSettings.Height, captureSettings.isHD, captureSettings.isFullHD,
            captureSettings.isFront};
}

void useResolution(const PendingResolution& resolution) {
    captureSettings.Width = resolution.width;
    captureSettings.Height = resolution.height;
    captureSettings.isHD = resolution.isHD;
    captureSettings.isFullHD = resolution.isFullHD;
    captureSettings.isFront = resolution.isFront;
}

FrameSize sizeInUse() { return frameSizeInUse(captureSettings.Width, captureSettings.Height); }

// The vignette mask and the frame buffers for the current settings; false
// when either does not fit in memory.
bool takeFrameMemory() {
    platform::sleepForSeconds(0.001);
    try {
        loadVignetteMask();
    } catch (const std::bad_alloc&) {
        platform::logLine("The vignette mask cannot be loaded: out of memory");
        return false;
    }
    return allocateFrameBuffers();
}

void resumeFrameWork() {
    pipelineFlags.reconfiguring = 0;
    pipelineFlags.abortRequested = 0;
}

void tell(PipelineRebuildScreen& screen, const RebuildAlert& alert) { screen.showAlert(alert.title, alert.message); }

// The camera stops and both stop flags stay set, so that no frame looks for
// a buffer until a later rebuild succeeds.
void stayStopped() {
    pipelineFlags.abortRequested = 1;
    pipelineFlags.reconfiguring = 1;
    if (videoGrabber != nullptr) videoGrabber->stopCapture();
}

// What is left after a failure that the rebuild did not foresee: the road
// stopped, as above, rather than half rebuilt.
void stopAfterFailure(const char* where, PipelineRebuildScreen& screen) noexcept {
    platform::logCaughtException(where);
    try {
        stayStopped();
        screen.hideWaitView();
        tell(screen, cameraStoppedAlert(sizeInUse()));
    } catch (...) {
        platform::logCaughtException(where);
    }
}

void applyPendingResolution(PipelineRebuildScreen& screen, const DrainSleep& sleep) {
    platform::logLine("ReInit begin");
    pipelineFlags.abortRequested = 1;
    pipelineFlags.reconfiguring = 1;
    if (videoGrabber != nullptr) videoGrabber->stopCapture();
    drainPipeline(sleep);
    releaseFrameBuffers();

    const PendingResolution previous = resolutionInUse();
    useResolution(pendingResolution);
    std::optional<RebuildAlert> alert;
    if (!takeFrameMemory()) {
        const FrameSize wanted = sizeInUse();
        // Back to what the store holds, so that the options screen's next
        // save cannot store the size that did not fit.
        useResolution(previous);
        if (!takeFrameMemory()) {
            stayStopped();
            platform::logLine("ReInit end");
            screen.hideWaitView();
            tell(screen, cameraStoppedAlert(wanted));
            return;
        }
        alert = keptPreviousSizeAlert(wanted, sizeInUse());
    }

    if (videoGrabber != nullptr) {
        videoGrabber->initCapture(24, captureSettings.Width, captureSettings.Height);
        if (platform::CaptureVideoPreviewLayer* layer = videoGrabber->previewLayer())
            screen.installPreviewLayer(layer);
    }
    resumeFrameWork();
    platform::logLine("ReInit end");
    screen.hideWaitView();
    if (alert) tell(screen, *alert);
}

void applyDragShutter(bool dragShutter, PipelineRebuildScreen& screen, const DrainSleep& sleep) {
    pipelineFlags.reconfiguring = 1;
    pipelineFlags.abortRequested = 1;
    drainPipeline(sleep);

    // Until now every part of the road, the engine included, saw the old value.
    const std::uint8_t previous = captureSettings.isDragShutter;
    captureSettings.isDragShutter = dragShutter ? 1 : 0;
    releaseFrameBuffers();
    if (!allocateFrameBuffers()) {
        captureSettings.isDragShutter = previous;
        if (!allocateFrameBuffers()) {
            stayStopped();
            tell(screen, cameraStoppedAlert(sizeInUse()));
            return;
        }
        resumeFrameWork();
        tell(screen, keptDragShutterAlert(sizeInUse(), previous != 0));
        return;
    }
    resumeFrameWork();
}

}  // namespace

void sleepBetweenDrainChecks(double seconds) { platform::sleepForSeconds(seconds); }

void drainPipeline(const DrainSleep& sleep) {
    while (pipelineFlags.grabbingBusy.load() != 0 || pipelineFlags.writingBusy.load() != 0) sleep(1.0);
}

void rebuildForResolution(PipelineRebuildScreen& screen, const DrainSleep& sleep) {
    try {
        applyPendingResolution(screen, sleep);
    } catch (...) {
        stopAfterFailure("ReInit", screen);
    }
}

void rebuildForShutter(bool dragShutter, PipelineRebuildScreen& screen, const DrainSleep& sleep) {
    try {
        applyDragShutter(dragShutter, screen, sleep);
    } catch (...) {
        stopAfterFailure("Drag shutter rebuild", screen);
    }
}
