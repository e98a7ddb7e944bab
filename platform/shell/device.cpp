#include "platform/shell/device.h"

#include <QString>
#include <atomic>

#include "platform/base/log.h"

namespace platform {
namespace {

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

DeviceProfile deviceProfileFromArguments(const QStringList& arguments) {
    const QString option = QStringLiteral("--device=");
    DeviceProfile profile = deviceProfileNamed("pad");
    for (const QString& argument : arguments) {
        if (!argument.startsWith(option)) continue;
        const std::string name = argument.mid(option.size()).toStdString();
        if (name != "pad" && name != "phone4" && name != "phone") {
            logFormat("Unknown device \"%s\"; using the pad", name.c_str());
            profile = deviceProfileNamed("pad");
        } else {
            profile = deviceProfileNamed(name);
        }
    }
    return profile;
}

const DeviceProfile& currentDevice() { return current; }
void setCurrentDevice(const DeviceProfile& profile) { current = profile; }

InterfaceOrientation interfaceOrientation() { return InterfaceOrientation::LandscapeRight; }

void setProximityMonitoringEnabled(bool enabled) { proximityMonitoring = enabled; }
bool isProximityMonitoringEnabled() { return proximityMonitoring; }

}  // namespace platform
