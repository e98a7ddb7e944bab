/*
 * Composes the alerts for a rebuild that ran out of memory, all titled "Error" and with sizes
 * written by sizeText, as in 1280x720.
 */
#include "app/capture/rebuild_alerts.h"

namespace {

std::string sizeText(FrameSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

}  // namespace

RebuildAlert keptPreviousSizeAlert(FrameSize wanted, FrameSize running) {
    return {"Error", "Not enough memory for frames of " + sizeText(wanted) + ". The camera goes on at " +
                         sizeText(running) + "."};
}

// The flag is the value that stays in force, not the one asked for: true ends the message with
// "Drag shutter stays on."
RebuildAlert keptDragShutterAlert(FrameSize size, bool dragShutterStaysOn) {
    const std::string stays = dragShutterStaysOn ? "on" : "off";
    return {"Error", "Not enough memory to switch drag shutter at " + sizeText(size) + ". Drag shutter stays " +
                         stays + "."};
}

RebuildAlert cameraStoppedAlert(FrameSize size) {
    return {"Error", "Not enough memory for frames of " + sizeText(size) +
                         ". The camera is stopped; choose a smaller resolution in the options."};
}
