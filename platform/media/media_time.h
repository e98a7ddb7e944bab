#pragma once
#include <cstdint>

namespace platform {

// A point on a movie's time line: value ÷ timescale seconds.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1000;

    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t v, int32_t scale) : value(v), timescale(scale) {}
    constexpr bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? static_cast<double>(value) / timescale : 0.0; }
};

}  // namespace platform
