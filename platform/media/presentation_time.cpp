/*
 * Turns a frame's time into movie ticks by rescaling it and the session start separately and
 * subtracting.
 */
#include "platform/media/presentation_time.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace platform {

namespace {
constexpr auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

int64_t toTicks(MediaTime time, int32_t ticksPerSecond) {
    return av_rescale_q_rnd(time.value, AVRational{1, time.timescale}, AVRational{1, ticksPerSecond}, rounding);
}

// The rescaling returns INT64_MIN on overflow and passes both extremes through unchanged, so
// neither is a usable time.
bool isEdge(int64_t ticks) { return ticks == INT64_MIN || ticks == INT64_MAX; }
}  // namespace

std::optional<int64_t> movieTicksForFrame(MediaTime time, MediaTime sessionStart, int32_t ticksPerSecond,
                                          std::optional<int64_t> previousTicks) {
    if (!time.isValid() || !sessionStart.isValid() || ticksPerSecond <= 0) return std::nullopt;
    const int64_t at = toTicks(time, ticksPerSecond);
    const int64_t start = toTicks(sessionStart, ticksPerSecond);
    if (isEdge(at) || isEdge(start) || at < start) return std::nullopt;
    const int64_t fromStart = at - start;
    // Distinct times can round to one tick: at 30 ticks a second, 10/600 and 20/600 both give 1,
    // and the second is refused.
    if (previousTicks && fromStart <= *previousTicks) return std::nullopt;
    return fromStart;
}

}  // namespace platform
