// The per-frame method of the grabber: the time-lapse clock, the copy into
// the source buffer, the ingest and the hand-off to the frame writing.

#include "app/capture/busy_flag_release.h"
#include "app/capture/frame_buffers.h"
#include "app/capture/frame_schedule.h"
#include "app/capture/main_screen_link.h"
#include "app/capture/video_grabber.h"
#include "engine/engine.h"
#include "platform/base/guarded_call.h"
#include "platform/base/serial_queue.h"
#include "platform/capture/frame_drawing.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

namespace {

// Hands the frame to the frame writing, which clears writingBusy when it ends.
// A frame that finds the previous frame's update still running is not handed on.
void handOn(MainScreenLink* link, bool due, bool dragShutter) {
    if (!pipelineFlags.claimWritingBusy()) return;
    if (!dragShutter) {
        link->updateDestFrame(due);
        return;
    }
    // The thread's own guard logs anything that escapes the update.
    try {
        platform::detachNewThread([link, due] { link->updateDestFrame(due); });
    } catch (...) {
        pipelineFlags.writingBusy = 0;  // no thread will clear it
        throw;
    }
}

}  // namespace

void iPhoneVideoGrabber::captureOutput(platform::VideoDataOutput&, const platform::SampleBuffer& sampleBuffer,
                                       platform::CaptureConnection& connection) {
    platform::runGuarded("Camera frame dropped", [&] { handleFrame(sampleBuffer, connection); });
}

void iPhoneVideoGrabber::handleFrame(const platform::SampleBuffer& sampleBuffer,
                                     platform::CaptureConnection& connection) {
    // Until the main screen has registered, every call through it is skipped.
    MainScreenLink* const link = mainViewController.load();
    if (link != nullptr && connection.isVideoOrientationSupported())
        connection.setVideoOrientation(link->interfaceOrientation());

    const bool recording = pipelineFlags.recording.load() != 0;
    const FrameScheduling scheduling = scheduleCameraFrame(currentTimeStamp(), recording, captureSettings.Interval,
                                                           captureSettings.isDragShutter != 0);
    if (link != nullptr) link->updateNextFrameText(scheduling.nextFrameSeconds);
    if (scheduling.dropped) return;

    // The gate: busy first, then the stop flags, so that whoever stops the
    // pipeline either is seen here or sees this frame at work and waits.
    if (pipelineFlags.recording.load() == 0 && captureSettings.isPreview == 0) return;
    const BusyFlagRelease clearAtEnd(pipelineFlags.grabbingBusy);
    pipelineFlags.grabbingBusy = 1;
    if (pipelineFlags.reconfiguring.load() != 0 || pipelineFlags.abortRequested.load() != 0) return;

    FrameBuffer* const source = sourceBuffer.get();
    currentFrame_ = sampleBuffer.retainedImageBuffer();
    if (source == nullptr || !currentFrame_) return;
    // A smaller picture lands at the bottom left; a larger one is cut to the buffer.
    platform::drawCameraImage(*currentFrame_, source->bytes(), source->width, source->height,
                              captureSettings.isFront != 0);

    if (pipelineFlags.abortRequested.load() != 0) return;
    const bool dragShutter = captureSettings.isDragShutter != 0;
    ingestFrame(source->bytes(), source->width, source->height, dragShutter);
    const bool due = scheduling.due && pipelineFlags.recording.load() != 0;
    if (pipelineFlags.abortRequested.load() != 0 || link == nullptr) return;
    handOn(link, due, dragShutter);
}
