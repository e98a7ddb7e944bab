#include "app/recording/frame_writing.h"

#include <cstdint>

#include "app/capture/busy_flag_release.h"
#include "app/capture/frame_buffers.h"
#include "app/capture/frame_schedule.h"
#include "app/capture/main_screen_link.h"
#include "app/recording/movie_writer_state.h"
#include "app/recording/processed_preview.h"
#include "app/recording/unsaved_mark.h"
#include "engine/engine.h"
#include "platform/base/guarded_call.h"
#include "platform/base/log.h"
#include "platform/base/serial_queue.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

namespace {

bool aborted() { return pipelineFlags.abortRequested.load() != 0; }

void finishDestFrame(bool due) {
    if (!aborted()) platform::setCurrentThreadPriority(1.0);
    const std::uint32_t start = currentTimeStamp();
    // A frame that is not due during a recording was only added to the
    // drag-shutter sum: nothing to finish, write or show.
    const bool processed = due || pipelineFlags.recording.load() == 0;
    FrameBuffer* const dest = destBuffer.get();
    if (dest != nullptr) {
        if (processed && !aborted()) processFrame(dest->bytes(), dest->width, dest->height, 1);
        if (due && !aborted()) appendToMovie(*dest, currentMovieSink());
        // Subsampled here, not on the main thread: without drag shutter this
        // buffer is also the source, into which the camera queue draws the
        // next frame as soon as this step has returned.
        if (processed && !aborted() && mainViewController.load() != nullptr) {
            postProcessedPreview(subsampleProcessedPreview(
                *dest, previewStep(captureSettings.isFullHD != 0, captureSettings.isHD != 0)));
        }
    }
    const std::uint32_t end = currentTimeStamp();
    MainScreenLink* const link = mainViewController.load();
    if (due && link != nullptr) link->updateFrameTime(end - start);
}

}  // namespace

void updateDestFrame(bool due) {
    const BusyFlagRelease releaseAtEnd(pipelineFlags.writingBusy);
    platform::runGuarded("Frame writing failed", [due] { finishDestFrame(due); });
}

float movieFramesPerSecondInUse(float movieFPS) { return movieFPS >= 2.0f && movieFPS <= 60.0f ? movieFPS : 24.0f; }

platform::MediaTime presentationTimeAt(float clock) {
    const float milliseconds = clock * 1000.0f;
    // Out of the 32-bit range only for a clock no recording reaches.
    if (!(milliseconds >= 0.0f)) return platform::MediaTime(0, 1000);
    if (milliseconds >= 2147483648.0f) return platform::MediaTime(INT32_MAX, 1000);
    return platform::MediaTime(static_cast<std::int32_t>(milliseconds), 1000);
}

MovieSink currentMovieSink() {
    MovieSink sink;
    sink.isReady = [input = movieInput] { return input == nullptr || input->isReadyForMoreMediaData(); };
    sink.append = [adaptor = movieAdaptor](const platform::PixelBuffer& buffer, platform::MediaTime time) {
        return adaptor != nullptr && adaptor->appendPixelBuffer(buffer, time);
    };
    return sink;
}

AppendOutcome appendToMovie(const FrameBuffer& frame, const MovieSink& sink) {
    while (!sink.isReady()) {
        if (aborted()) return AppendOutcome::GivenUp;
        platform::sleepForSeconds(0.01);
    }
    const float clock = movieClock;
    // Around the frame's own bytes, which stay the pipeline's: nothing to release.
    auto buffer = platform::PixelBuffer::createWithBytes(frame.width, frame.height, platform::PixelFormatBGRA,
                                                         frame.bytes(), static_cast<std::size_t>(frame.width) * 4);
    const bool accepted = buffer != nullptr && sink.append(*buffer, presentationTimeAt(clock));
    buffer.reset();
    if (!accepted) platform::logLine("Warning:  Unable to write buffer to video");
    movieClock = 1.0f / movieFramesPerSecondInUse(captureSettings.MovieFPS) + clock;
    if (accepted) noteFrameAppended();
    return accepted ? AppendOutcome::Accepted : AppendOutcome::Refused;
}
