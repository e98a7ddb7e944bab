#include "app/recording/movie_recorder.h"

#include <cstdio>
#include <exception>

#include "app/capture/frame_size.h"
#include "app/recording/band_slider_slide.h"
#include "app/recording/movie_path.h"
#include "app/recording/movie_playback.h"
#include "app/recording/movie_writer_state.h"
#include "app/recording/recording_screen.h"
#include "app/recording/unsaved_mark.h"
#include "app/recording/writer_settings.h"
#include "platform/base/guarded_call.h"
#include "platform/base/log.h"
#include "platform/base/serial_queue.h"
#include "platform/media/pixel_buffer.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

const std::uint8_t fromRecording[2] = {0, 1};

MovieRecorder::MovieRecorder(RecordingScreen& screen, Sleep sleep)
    : screen_(screen),
      sleep_(sleep ? std::move(sleep) : Sleep(platform::sleepForSeconds)),
      self_(std::make_shared<MovieRecorder*>(this)) {}

MovieRecorder::~MovieRecorder() {
    std::unique_lock lock(stepsMutex_);
    stepsChanged_.wait(lock, [this] { return stepsRunning_ == 0; });
}

void MovieRecorder::doPhoto() {
    if (pipelineFlags.recording) {
        screen_.setRecordButtonSelected(false);
        stopRecord();
    } else {
        screen_.setRecordButtonSelected(true);
        startRecord();
    }
    screen_.setRecordButtonSelected(pipelineFlags.recording != 0);
    updatePlayButton();
    screen_.updateInterface();
}

void MovieRecorder::startRecord() {
    screen_.lockExposureAndFocus();
    screen_.restartFrameSchedule();
    std::remove(moviePath.c_str());  // the previous movie; nothing there is fine

    // A writer that cannot be made leaves the recording running without one:
    // the frame writing's appends are refused, and the saving step hands the
    // library no movie it will take.
    movieWriter = platform::AssetWriter::create(moviePath, platform::FileTypeQuickTimeMovie);
    // The size of the frame buffers, so that a damaged Width or Height cannot
    // make the writer refuse every frame.
    const FrameSize size = frameSizeInUse(captureSettings.Width, captureSettings.Height);
    movieInput = platform::AssetWriterInput::create(
        platform::MediaTypeVideo,
        movieOutputSettings(size.width, size.height, captureSettings.isFullHD != 0, captureSettings.isHD != 0));
    if (movieInput) movieInput->setExpectsMediaDataInRealTime(true);
    movieAdaptor = platform::PixelBufferAdaptor::create(movieInput, platform::PixelFormatBGRA);
    if (movieWriter) {
        movieWriter->addInput(movieInput);
        movieWriter->startWriting();
        movieWriter->startSessionAtSourceTime(platform::MediaTime(0, 1000));
    }

    // All in place before recording is set: the frame road appends as soon as
    // it sees the flag.
    armUnsavedMark();
    movieClock = 0.0f;
    pipelineFlags.recording = 1;

    screen_.updateFrameTime(0);
    screen_.updateNextFrameText(-1.0f);
    slideBandSlider(screen_, SlideDirection::Away);
}

void MovieRecorder::stopRecord() {
    pipelineFlags.recording = 0;
    pipelineFlags.abortRequested = 1;
    screen_.showWaitView();
    {
        std::lock_guard lock(stepsMutex_);
        ++stepsRunning_;
    }
    auto step = [this] {
        platform::runGuarded("The saving step failed", [this] { doSaveToPhotoAlbum(); });
        std::lock_guard lock(stepsMutex_);
        --stepsRunning_;
        stepsChanged_.notify_all();  // under the lock: the destructor may be waiting to go
    };
    try {
        platform::detachNewThread(step);
    } catch (const std::exception& e) {
        platform::logFormat("No thread for the saving step (%s); saving on this one.", e.what());
        step();
    }
}

void MovieRecorder::tryToSave() {
    if (pipelineFlags.recording) {
        platform::logLine("Trying to save recorded video.");
        stopRecordOnQuit();
    }
    const auto deadline = std::chrono::steady_clock::now() + terminationPatience_;
    if (!waitForSavingSteps(deadline) || !platform::waitForPendingSaves(deadline)) {
        platform::logLine("The photo library did not finish saving before the end; the movie stays unsaved.");
    }
}

void MovieRecorder::stopRecordOnQuit() {
    pipelineFlags.recording = 0;
    pipelineFlags.abortRequested = 1;
    doSaveToPhotoAlbum();
}

void MovieRecorder::updatePlayButton() {
    screen_.setPlayButtonEnabled(playButtonEnabled(moviePath, pipelineFlags.recording != 0, movieClock));
}

bool MovieRecorder::waitForSavingSteps(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(stepsMutex_);
    return stepsChanged_.wait_until(lock, deadline, [this] { return stepsRunning_ == 0; });
}
