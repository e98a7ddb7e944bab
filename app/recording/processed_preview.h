#pragma once
#include <QImage>
#include <cstddef>

struct FrameBuffer;

// The processed preview: the finished frame reduced to about 320 pixels
// across. The frame writing subsamples destBuffer on its own thread while it
// still holds writingBusy, so the camera queue cannot draw the next frame into
// it meanwhile, and hands the picture over; the main thread shows it. The
// main thread never reads the frame buffers.

// One pixel in `step` x `step`: 6 at 1920x1080, 4 at 1280x720, 2 at 640x480.
int previewStep(bool isFullHD, bool isHD);

// The top-left pixel of every step x step cell of `frame`, copied as it is, in
// a picture of width / step x height / step. Its pixel block comes from a set
// kept for the run, replaced when the pixel count changes, and goes back to
// it once the last copy of the picture is gone. Frame writing's thread.
QImage subsampleProcessedPreview(const FrameBuffer& frame, int step);

// Puts the picture in the one place where a picture waits for the main
// thread (an older one that is still waiting is dropped) and queues
// updateProcessedPreview there. Any thread.
void postProcessedPreview(QImage picture);

// Shows the waiting picture through mainViewController, unless isPreview is
// clear, abortRequested or reconfiguring is set, or destBuffer is empty.
// Main thread.
void updateProcessedPreview();

// For tests: the pixel count of the blocks in use, and how many were made.
std::size_t previewBlockWords();
std::size_t previewBlockAllocations();
