/*
 * Holds what the cameras have in common: the lookup of devices, the three control modes and the
 * steady clock that frames are timed by. The configuration lock is a flag and not a held mutex;
 * mutex_ guards that flag and the modes, and is held only within a call.
 */
#include "platform/capture/capture_device.h"

#include <chrono>
#include <thread>

#include "platform/capture/camera_lineup.h"

namespace platform {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool sleepUntilUnlessStopped(double deadline, const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load()) return false;
        const double left = deadline - steadySeconds();
        if (left <= 0) return true;
        // Sleeps at most 5 ms at a time so that a stop is noticed soon: a wait of 12 ms becomes
        // about 5, 5 and 2.
        std::this_thread::sleep_for(std::chrono::duration<double>(left < 0.005 ? left : 0.005));
    }
}

CaptureDevice::CaptureDevice(std::string uniqueID, std::string localizedName)
    : uniqueID_(std::move(uniqueID)), localizedName_(std::move(localizedName)) {}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() { return listCaptureDevices(); }

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice() { return defaultDevice(devices()); }

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(const std::vector<std::shared_ptr<CaptureDevice>>& all) {
    for (const auto& device : all) {
        if (device->position() == CaptureDevicePositionBack) return device;
    }
    return all.empty() ? nullptr : all.front();
}

bool CaptureDevice::lockForConfiguration() {
    std::lock_guard lock(mutex_);
    // The flag has no owner and no count, so a single unlock ends it however often it was locked.
    configurationLocked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    configurationLocked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
    std::lock_guard lock(mutex_);
    return configurationLocked_;
}

bool CaptureDevice::isModeSupported(CaptureControl, int mode) const { return mode >= 0 && mode <= 2; }

bool CaptureDevice::applyMode(CaptureControl, int) { return true; }

int CaptureDevice::mode(CaptureControl control) const {
    std::lock_guard lock(mutex_);
    return modes_[static_cast<int>(control)];
}

bool CaptureDevice::setMode(CaptureControl control, int mode) {
    if (!isModeSupported(control, mode)) return false;
    std::lock_guard lock(mutex_);
    if (!configurationLocked_) return false;
    // An applyMode() override runs with mutex_ held and must not call the mode getters or the lock
    // methods, which would deadlock. If it refuses, the old mode stays recorded.
    if (!applyMode(control, mode)) return false;
    modes_[static_cast<int>(control)] = mode;
    return true;
}

}  // namespace platform
