#pragma once
#include <cstdint>
#include <string>

// The texts of the main screen's labels. Plain functions: any thread.

// "processed in 57 ms"
std::string frameTimeText(std::uint32_t milliseconds);
// The movie's length from the movie clock: "2.50 sec."
std::string movieLengthText(float seconds);
// "Next frame in 1.23 sec."; empty for a negative time (none).
std::string nextFrameText(float seconds);
