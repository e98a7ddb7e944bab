#pragma once
#include <cstdint>

// The device class and the preview scales, decided once at start-up (the
// main screen's interface file sets isIPhone5, its start-up the rest) before
// the camera starts, and only read afterwards, from any thread.
extern std::uint8_t isIPhone5;  // a phone whose screen is 568 points on one side
extern std::uint8_t isIPad;

// Frame pixels per point of the on-screen picture at each resolution. Before
// start-up they hold the other phone's values.
extern float previewScaleFullHD;
extern float previewScaleHD;
extern float previewScaleSD;
