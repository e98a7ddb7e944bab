/*
 * Holds the process-wide device profile, chosen by name from a fixed set, and the proximity
 * switch.
 */
#include "platform/shell/device.h"

#include <QString>
#include <atomic>

namespace platform {
namespace {

// Initialized before main from literals alone, so it depends on no other file's statics. It has no
// lock, whereas the switch below is atomic and may be changed from any thread.
DeviceProfile current = deviceProfileNamed("pad");
std::atomic<bool> proximityMonitoring{false};

}  // namespace

float DeviceProfile::systemVersionNumber() const {
    // Read in the C locale, whatever the user's; unreadable counts as 0.
    return QString::fromStdString(systemVersion).toFloat();
}

DeviceProfile deviceProfileNamed(const std::string& name) {
    if (name == "phone4") return {"phone4", InterfaceIdiom::Phone, QSize(568, 320), "8.0"};
    if (name == "phone") return {"phone", InterfaceIdiom::Phone, QSize(480, 320), "8.0"};
    return {"pad", InterfaceIdiom::Pad, QSize(1024, 768), "8.0"};
}

// Returns a reference to the single stored profile, so a later setCurrentDevice changes what its
// holders see.
const DeviceProfile& currentDevice() { return current; }
void setCurrentDevice(const DeviceProfile& profile) { current = profile; }

InterfaceOrientation interfaceOrientation() { return InterfaceOrientation::LandscapeRight; }

void setProximityMonitoringEnabled(bool enabled) { proximityMonitoring = enabled; }
bool isProximityMonitoringEnabled() { return proximityMonitoring; }

}  // namespace platform
