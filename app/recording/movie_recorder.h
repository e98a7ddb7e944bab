#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/photo_library.h"

class RecordingScreen;

// The save requests' contexts: the address of one of these bytes. [1] holds
// 1, the movie of a recording that this run has just stopped; [0] holds 0, a
// movie that an earlier run left unsaved.
extern const std::uint8_t fromRecording[2];

// Starts and stops recordings, and saves their movies to the photo library:
// the record button's logic of the main screen controller, whose methods of
// the same names forward here. It talks to the screen and the camera through
// RecordingScreen, which must outlive it.
//
// Threads: everything runs on the main thread, except the saving step, which
// runs on a thread of its own after stopRecord and on the caller's at
// termination. The writer references and movieClock follow the rule of
// app/recording/movie_writer_state.h.
class MovieRecorder {
public:
    using Sleep = std::function<void(double seconds)>;

    // `sleep` pauses the saving step between its checks of the frame work and
    // the writer (tests count the pauses).
    explicit MovieRecorder(RecordingScreen& screen, Sleep sleep = {});
    // Waits for a saving step still running.
    ~MovieRecorder();
    MovieRecorder(const MovieRecorder&) = delete;
    MovieRecorder& operator=(const MovieRecorder&) = delete;

    // The record button: starts a recording when none runs, stops it
    // otherwise, and brings the buttons and controls into line.
    void doPhoto();
    // Locks the camera, restarts the frame schedule, replaces the movie file
    // by a new movie writer, sets movieClock to 0 and then recording, resets
    // the labels and slides the band slider away.
    void startRecord();
    // Clears recording, sets abortRequested, shows the wait view and runs
    // the saving step on a new thread; returns at once.
    void stopRecord();
    // At termination: saves a running recording on this thread, and waits,
    // for at most terminationPatience in all, for saves under way to reach
    // the photo library, which ends with this process.
    void tryToSave();
    // Stops without the wait view and saves on this thread; returns once the
    // movie has been handed to the photo library.
    void stopRecordOnQuit();

    // The saving step: marks the movie as not saved if it holds frames, waits
    // for the frame work and the writer, finishes the movie under the
    // monitor, unlocks the camera, hands the movie to the photo library and
    // clears abortRequested. The thread it is called on.
    void doSaveToPhotoAlbum();
    // Hands an earlier run's movie to the photo library, under the wait view.
    void saveUnsaved();
    // The photo library's answer, on the main thread.
    void videoDidFinishSaving(const std::string& videoPath, const platform::PhotoLibraryError* error,
                              void* contextInfo);

    // Enables the play button by the rule of app/recording/movie_playback.h.
    void updatePlayButton();

    // The controller's monitor, held while the movie is finished.
    std::recursive_mutex& monitor() { return monitor_; }

    void setTerminationPatience(std::chrono::milliseconds patience) { terminationPatience_ = patience; }

private:
    void handToPhotoLibrary(const std::uint8_t* context);
    // Until no saving step runs or the deadline passes; true when none runs.
    bool waitForSavingSteps(std::chrono::steady_clock::time_point deadline);

    RecordingScreen& screen_;
    Sleep sleep_;
    std::recursive_mutex monitor_;
    std::chrono::milliseconds terminationPatience_{10000};

    // The saving steps started by stopRecord and not yet ended.
    std::mutex stepsMutex_;
    std::condition_variable stepsChanged_;
    int stepsRunning_ = 0;

    // Completions that come after the recorder has gone find it expired.
    std::shared_ptr<MovieRecorder*> self_;
};
