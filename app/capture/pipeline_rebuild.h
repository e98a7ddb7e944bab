#pragma once
#include <functional>
#include <string>

namespace platform {
class CaptureVideoPreviewLayer;
}

// The two rebuilds of the frame road that the options screen asks for: one
// for another resolution or camera, one for drag shutter. Both run on the
// main thread, one after the other, and hold it while the frame work drains.

// What the rebuilds ask of the main screen controller, which implements it;
// tests use a fake. Main thread only.
class PipelineRebuildScreen {
public:
    virtual ~PipelineRebuildScreen() = default;

    // The camera grabber's new preview layer: it takes the screen's current
    // orientation and the place of the old layer as the bottom view of the
    // preview area (the old one goes), and it and the grid are placed by the
    // layout rule for the current Width.
    virtual void installPreviewLayer(platform::CaptureVideoPreviewLayer* layer) = 0;
    virtual void hideWaitView() = 0;
    // An alert with one button that only closes it.
    virtual void showAlert(const std::string& title, const std::string& message) = 0;
};

// The pause between two looks at the busy flags; tests count the calls.
using DrainSleep = std::function<void(double seconds)>;
void sleepBetweenDrainChecks(double seconds);

// Waits until no frame is being drawn or written: looks at once, then after
// each pause of 1 s. The caller has set its stop flags first.
void drainPipeline(const DrainSleep& sleep = sleepBetweenDrainChecks);

// Applies pendingResolution: the camera stops, the frame work drains, the
// buffers, the vignette mask and the capture session are made anew for it, the
// screen gets the new preview layer, and the wait view goes. Logs "ReInit
// begin" and "ReInit end".
//
// When the frames of the new size cannot be allocated, the previous frame
// size and camera come back (in memory, so that a later save stores nothing
// else) and the camera runs at that size; when not even those fit, the camera
// stays stopped with both stop flags set, so that no frame looks for a
// buffer. Either way an alert tells the user.
void rebuildForResolution(PipelineRebuildScreen& screen, const DrainSleep& sleep = sleepBetweenDrainChecks);

// Drains the frame work (the camera keeps running, its frames are dropped),
// only then stores `dragShutter` and makes the buffers anew for it. When they
// cannot be allocated the previous value comes back; when not even that fits,
// the camera stops. Either way an alert tells the user.
void rebuildForShutter(bool dragShutter, PipelineRebuildScreen& screen,
                       const DrainSleep& sleep = sleepBetweenDrainChecks);
