#pragma once
#include <QRectF>

#include "platform/shell/device.h"

// The three kinds of device the main screen is laid out for, and what
// depends on the kind: interface files, images and preview scales.
enum class DeviceClass { Pad, FourInchPhone, OtherPhone };

// A pad by its idiom; a phone whose main screen is exactly 568 points high or
// wide is the 4-inch phone (no screen: bounds of zero).
DeviceClass deviceClassFor(platform::InterfaceIdiom idiom, const QRectF& mainScreenBounds);

// The class that the process-wide flags isIPad and isIPhone5 name.
DeviceClass deviceClassFromFlags();

struct DeviceLook {
    const char* mainInterfaceFile;  // empty: the controller's own
    const char* optionsInterfaceFile;
    const char* backgroundImage;
    const char* litRecordDot;
    const char* sliderThumb;
    const char* minimumTrackImage;
    const char* maximumTrackImage;
    // Frame pixels per point of the on-screen picture: the frame width over
    // the picture's width in points.
    float previewScaleFullHD;
    float previewScaleHD;
    float previewScaleSD;
};

// The record dot's unlit image, the same on every device.
inline constexpr const char* unlitRecordDot = "red_dot_empty.png";

const DeviceLook& deviceLook(DeviceClass device);

// Sets isIPad and the three preview scales for `device` (isIPhone5 is the
// main screen's loadView's). Main thread, before the camera starts.
void applyDeviceClass(DeviceClass device);
