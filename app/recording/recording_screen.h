#pragma once
#include <atomic>
#include <cstdint>

class QWidget;

// What the recording (start, stop, saving, the alerts) asks of the main
// screen controller and its camera grabber. VarnikViewController implements
// it; tests use a fake. Main thread unless a method says otherwise.
class RecordingScreen {
public:
    virtual ~RecordingScreen() = default;

    // The record button's selected state.
    virtual void setRecordButtonSelected(bool selected) = 0;
    // The play button's enabled state.
    virtual void setPlayButtonEnabled(bool enabled) = 0;
    // Brings the controls into line with the recording state.
    virtual void updateInterface() = 0;
    // The labels; any thread, they return at once.
    virtual void updateFrameTime(std::uint32_t milliseconds) = 0;
    virtual void updateNextFrameText(float seconds) = 0;

    // The views that slide aside while a recording runs; null when missing.
    virtual QWidget* sliderBar() const = 0;
    virtual QWidget* sliderBlur() const = 0;
    virtual QWidget* previewLayer() const = 0;  // the camera grabber's
    virtual QWidget* gridLines() const = 0;

    // The camera grabber's locks of focus, exposure and white balance, as the
    // settings ask. The unlock comes from the saving thread after a stop.
    virtual void lockExposureAndFocus() = 0;
    virtual void unlockExposureAndFocus() = 0;
    // Restarts the time-lapse clock of the frame scheduling: startCountdown
    // = 1000, then lastFrameTime = the current millisecond stamp.
    virtual void restartFrameSchedule() = 0;

    virtual void showWaitView() = 0;
    virtual void hideWaitView() = 0;

    // The controller's actions that the alerts' buttons ask for.
    virtual void doPlay() = 0;
    virtual void saveUnsaved() = 0;
};

// The main screen as the alerts reach it: registered by the controller's
// start-up together with mainViewController; while it is null the alerts'
// buttons do nothing more than close them.
extern std::atomic<RecordingScreen*> recordingScreen;
