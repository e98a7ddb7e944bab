/*
 * Defines the shared camera capability flags, which stay 0 until set.
 */
#include "app/capture/camera_capabilities.h"

std::uint8_t supports720p = 0;
std::uint8_t supports1080p = 0;
std::uint8_t hasFrontCamera = 0;
std::uint8_t frontSupports720p = 0;
