/*
 * Admits frames against a due time, which moves on from the later of itself and the arrival.
 */
#include "platform/capture/frame_rate_gate.h"

#include <algorithm>

namespace platform {

bool FrameRateGate::admit(double time) {
    if (duration_ <= 0) return true;
    if (started_ && time < due_ - duration_ * 0.5) return false;
    due_ = (started_ ? std::max(due_, time) : time) + duration_;
    started_ = true;
    return true;
}

}  // namespace platform
