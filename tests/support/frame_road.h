#pragma once
#include <chrono>

#include "app/capture/frame_buffers.h"
#include "app/capture/frame_schedule.h"
#include "app/capture/main_screen_link.h"
#include "app/recording/movie_writer_state.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/wait_until.h"

namespace testsupport {

// Waits, up to a generous bound, until no frame is being drawn or written;
// between looks it leaves the cores to the frame work.
inline bool waitUntilFrameWorkEnds() {
    return waitUntil([] { return pipelineFlags.grabbingBusy.load() == 0 && pipelineFlags.writingBusy.load() == 0; },
                     std::chrono::seconds(60), std::chrono::milliseconds(1));
}

// The drain of a rebuild: stop flags first, then wait for the busy flags.
inline bool drainFrameRoad() {
    pipelineFlags.abortRequested = 1;
    pipelineFlags.reconfiguring = 1;
    return waitUntilFrameWorkEnds();
}

inline void resumeFrameRoad() {
    pipelineFlags.reconfiguring = 0;
    pipelineFlags.abortRequested = 0;
}

// The frame size settings as the options screen leaves them for one of the
// three sizes. Buffers are the caller's business.
inline void setFrameSize(int width, int height) {
    captureSettings.Width = width;
    captureSettings.Height = height;
    captureSettings.isHD = width >= 1280;
    captureSettings.isFullHD = width >= 1920;
}

// Back to the state at launch: no screen, default settings, flags clear, no
// buffers, no movie, a fresh schedule.
inline void resetFrameRoad() {
    mainViewController = nullptr;
    waitUntilFrameWorkEnds();
    captureSettings.resetToDefaults();
    pipelineFlags.recording = 0;
    pipelineFlags.grabbingBusy = 0;
    pipelineFlags.writingBusy = 0;
    resumeFrameRoad();
    releaseFrameBuffers();
    movieWriter.reset();
    movieInput.reset();
    movieAdaptor.reset();
    movieClock = 0.0f;
    frameSchedule = ScheduleState{};
}

// Registers a screen as mainViewController for a scope; on leaving, waits
// for frame work that may still reach it.
class RegisteredScreen {
public:
    explicit RegisteredScreen(MainScreenLink& screen) { mainViewController = &screen; }
    ~RegisteredScreen() {
        waitUntilFrameWorkEnds();
        mainViewController = nullptr;
    }
    RegisteredScreen(const RegisteredScreen&) = delete;
    RegisteredScreen& operator=(const RegisteredScreen&) = delete;
};

}  // namespace testsupport
