#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "platform/capture/image_buffer.h"

namespace platform {

// A running camera's stream of pictures, already at the session's size, read
// by the session's capture thread one at a time.
class FrameSource {
public:
    enum class Result { Frame, Stopped, Failed };
    virtual ~FrameSource() = default;

    // Waits for the next picture and returns it in `frame`. Returns Stopped soon
    // after `stop` is set, whatever the camera does, and Failed with a reason
    // when the camera can give no more pictures.
    virtual Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string& failure) = 0;
};

// Sleeps until `deadline` (steady clock, seconds) unless `stop` is set first;
// returns false when stopped.
bool sleepUntilUnlessStopped(double deadline, const std::atomic<bool>& stop);
double steadySeconds();

}  // namespace platform
