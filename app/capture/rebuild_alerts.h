#pragma once
#include <string>

#include "app/capture/frame_size.h"

// What the user is told when a rebuild could not get memory for its frames.
// Any thread: plain texts.
struct RebuildAlert {
    std::string title;
    std::string message;
};

// The new size did not fit; the camera goes on at the previous one.
RebuildAlert keptPreviousSizeAlert(FrameSize wanted, FrameSize running);
// The buffers for the new drag-shutter value did not fit; it keeps the old one.
RebuildAlert keptDragShutterAlert(FrameSize size, bool dragShutterStaysOn);
// Not even the previous frames fit: the camera is stopped.
RebuildAlert cameraStoppedAlert(FrameSize size);
