#pragma once
#include <cstdint>

// What the cameras can do, found by each build of the capture session and
// read by the options screen to enable its resolution choices. Written and
// read on the main thread only; all 0 at launch.
extern std::uint8_t supports720p;       // the back camera offers 1280x720
extern std::uint8_t supports1080p;      // the back camera offers 1920x1080
extern std::uint8_t hasFrontCamera;
extern std::uint8_t frontSupports720p;  // only worked out when there is a front camera
