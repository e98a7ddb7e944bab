#pragma once
#include <atomic>
#include <cstdint>

class QImage;

// What the frame road (the camera queue and the writing threads) asks of the
// main screen controller. The controller registers itself in
// mainViewController once its start-up has placed the camera and the views;
// until then the road skips every call through it.
class MainScreenLink {
public:
    virtual ~MainScreenLink() = default;

    // The screen's current interface orientation (landscape right 3, left 4).
    // Any thread.
    virtual int interfaceOrientation() const = 0;
    // The label of the time until the next frame; negative blanks it. Any
    // thread: the text is formatted on the caller's thread and set on the
    // main thread later; returns at once.
    virtual void updateNextFrameText(float seconds) = 0;
    // The labels of the last frame's processing time and the movie length.
    // Any thread, returns at once, as above.
    virtual void updateFrameTime(std::uint32_t milliseconds) = 0;
    // Finishes, writes and previews one handed-on frame. Called on the camera
    // queue or on a writing thread, with writingBusy claimed for it; clears
    // writingBusy when it ends, whatever path it took.
    virtual void updateDestFrame(bool due) = 0;
    // Shows a finished preview picture. Main thread only.
    virtual void showProcessedPreview(const QImage& picture) = 0;
};

// The one main screen controller, or null before its start-up registered it.
extern std::atomic<MainScreenLink*> mainViewController;
