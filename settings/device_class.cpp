/*
 * Sets the values held before start-up; 640 pixels over 426 points give about 1.5.
 */
#include "settings/device_class.h"

std::uint8_t isIPhone5 = 0;
std::uint8_t isIPad = 0;
float previewScaleFullHD = 1920.0f / 426.0f;
float previewScaleHD = 1280.0f / 426.0f;
float previewScaleSD = 640.0f / 426.0f;
