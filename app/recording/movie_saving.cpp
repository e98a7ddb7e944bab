// The saving step of MovieRecorder and the photo library's answer.
#include <mutex>

#include "app/capture/pipeline_rebuild.h"
#include "app/recording/band_slider_slide.h"
#include "app/recording/movie_path.h"
#include "app/recording/movie_recorder.h"
#include "app/recording/movie_writer_state.h"
#include "app/recording/recording_screen.h"
#include "app/recording/save_alerts.h"
#include "app/settings/settings_store.h"
#include "platform/base/log.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

void MovieRecorder::doSaveToPhotoAlbum() {
    // Stored before anything waits, so that a process ending during the save
    // leaves the mark behind.
    if (movieClock > 0.0f) {
        captureSettings.notSaved = 1;
        saveSettings();
    }
    // abortRequested is set: once both flags have been seen clear, no frame
    // work reaches the writer any more. The first test costs no pause.
    drainPipeline(sleep_);
    while (movieWriter && movieWriter->status() == platform::AssetWriterStatus::Unknown) {
        platform::logLine("Waiting...");
        sleep_(0.5);
    }
    {
        std::lock_guard lock(monitor_);
        if (!movieWriter || !movieWriter->finishWriting()) platform::logLine("finishWriting returned NO");
        movieAdaptor.reset();
        movieInput.reset();
        movieWriter.reset();
        platform::logLine("videoWriter finished.");
    }
    screen_.unlockExposureAndFocus();
    handToPhotoLibrary(&fromRecording[1]);
    platform::logLine("save to photo album started.");
    pipelineFlags.abortRequested = 0;
}

void MovieRecorder::saveUnsaved() {
    screen_.showWaitView();
    handToPhotoLibrary(&fromRecording[0]);
    platform::logLine("save to photo album started.");
}

void MovieRecorder::handToPhotoLibrary(const std::uint8_t* context) {
    std::weak_ptr<MovieRecorder*> recorder = self_;
    platform::saveVideoAtPathToSavedPhotosAlbum(
        moviePath,
        [recorder](const std::string& path, const platform::PhotoLibraryError* error, void* info) {
            if (auto alive = recorder.lock()) (*alive)->videoDidFinishSaving(path, error, info);
        },
        const_cast<std::uint8_t*>(context));
}

void MovieRecorder::videoDidFinishSaving(const std::string&, const platform::PhotoLibraryError* error,
                                         void* contextInfo) {
    const bool ofThisRun = contextInfo != nullptr && *static_cast<const std::uint8_t*>(contextInfo) != 0;
    screen_.hideWaitView();
    if (ofThisRun) slideBandSlider(screen_, SlideDirection::Back);
    // A recording of this run that wrote no frame has nothing to report.
    const bool worthTelling = movieClock > 0.0f || !ofThisRun;
    if (error != nullptr) {
        platform::logLine("error saving to photo album");
        platform::logFormat("Error is: %s", error->description.c_str());
        if (worthTelling) showSaveErrorAlert();
        return;
    }
    platform::logLine("save to photo album finished.");
    captureSettings.notSaved = 0;
    saveSettings();
    if (worthTelling) showSavedAlert();
}
