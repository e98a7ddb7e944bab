#pragma once

// What the options screen asks of the main screen controller, which
// implements it. Main thread only. The owner outlives the options screen and
// every call that the screen queued for it.
class OptionsScreenOwner {
public:
    virtual ~OptionsScreenOwner() = default;

    // Rebuilds the pipeline for the resolution and camera in
    // pendingResolution, then hides the wait view. Queued by the screen; runs
    // after the action that asked for it has returned.
    virtual void reInit() = 0;
    // Rebuilds the frame buffers for the new drag-shutter value, which it
    // stores once the frame work has drained. Queued, as above.
    virtual void reInitShutter(bool dragShutter) = 0;
    // Brings the main screen's labels, overlays and slider in line with the
    // settings. Queued by the screen when it closes.
    virtual void updateInterface() = 0;
    // Puts the wait view over the whole window, at once.
    virtual void showWaitView() = 0;
};
