/*
 * Builds the movie's H.264 output settings from its size and resolution switches.
 */
#include "app/recording/writer_settings.h"

double averageBitRate(bool isFullHD, bool isHD) {
    // 20 x 1048576 = 20971520 bits per second; with both switches set this test has to win.
    if (isFullHD) return 20.0 * 1048576.0;
    if (isHD) return 10.0 * 1048576.0;
    return 3.0 * 1048576.0;
}

platform::VideoOutputSettings movieOutputSettings(int width, int height, bool isFullHD, bool isHD) {
    platform::VideoOutputSettings settings;
    settings.codec = platform::VideoCodecH264;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = averageBitRate(isFullHD, isHD);
    return settings;
}
