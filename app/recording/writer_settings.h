#pragma once
#include "platform/media/asset_writer_input.h"

// The average bit rate of the movie in bits per second, chosen by the
// resolution switches (full HD first, since it sets isHD as well), not by the
// frame size.
double averageBitRate(bool isFullHD, bool isHD);

// The H.264 settings of the movie's video input for a frame of width x height.
platform::VideoOutputSettings movieOutputSettings(int width, int height, bool isFullHD, bool isHD);
