#pragma once
#include <QRectF>
#include <QSize>
#include <string>

namespace platform {

enum class InterfaceIdiom { Phone = 0, Pad = 1 };

// Interface orientations by their numbers on the phone platform.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// The device the application presents itself as.
struct DeviceProfile {
    std::string name;  // "pad", "phone4", "phone"
    InterfaceIdiom idiom = InterfaceIdiom::Pad;
    QSize landscapeSize;         // the main window, in points
    std::string systemVersion;   // compared as a number ("8.0")

    // The main screen's bounds in points, landscape as from system 8.0 on.
    QRectF mainScreenBounds() const { return QRectF(QPointF(0, 0), QSizeF(landscapeSize)); }
    float systemVersionNumber() const;
};

// The three profiles: "pad" (1024 x 768), "phone4" (the 4-inch phone, 568 x
// 320) and "phone" (480 x 320). An unknown name gives the pad.
DeviceProfile deviceProfileNamed(const std::string& name);

// The current device; the pad until set. Set by the program entry before any
// other thread starts, and only read afterwards.
const DeviceProfile& currentDevice();
void setCurrentDevice(const DeviceProfile& profile);

// The interface orientation of the main window: always landscape right.
InterfaceOrientation interfaceOrientation();

// Proximity monitoring: the state is kept; a desktop has no sensor.
void setProximityMonitoringEnabled(bool enabled);
bool isProximityMonitoringEnabled();

}  // namespace platform
