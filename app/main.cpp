// Program entry. Until the full start-up is in, the delegate shows the main
// screen over the back camera's live picture at the size the settings give,
// with the band lines and the grid placed as the start-up places them.
#include <memory>

#include "app/screens/device_table.h"
#include "app/screens/varnik_view_controller.h"
#include "app/settings/settings_store.h"
#include "platform/capture/camera_lineup.h"
#include "platform/capture/capture_device.h"
#include "platform/capture/capture_preview_layer.h"
#include "platform/capture/capture_session.h"
#include "platform/shell/application.h"
#include "platform/shell/device.h"
#include "settings/capture_settings.h"

namespace {

platform::SessionPreset presetForSettings() {
    if (captureSettings.isFullHD) return platform::SessionPreset::Preset1920x1080;
    if (captureSettings.isHD) return platform::SessionPreset::Preset1280x720;
    return platform::SessionPreset::Preset640x480;
}

class MainScreenDelegate : public platform::ApplicationDelegate {
public:
    bool didFinishLaunching() override {
        loadSettings();
        session_ = std::make_shared<platform::CaptureSession>();
        session_->beginConfiguration();
        session_->setSessionPreset(presetForSettings());
        if (auto device = platform::CaptureDevice::defaultDevice()) {
            session_->addInput(platform::CaptureDeviceInput::deviceInputWithDevice(device));
        }
        session_->commitConfiguration();

        viewController_ = std::make_unique<VarnikViewController>();
        platform::setRootViewController(viewController_.get());
        const platform::DeviceProfile& device = platform::currentDevice();
        applyDeviceClass(deviceClassFor(device.idiom, device.mainScreenBounds()));
        viewController_->dressForDevice();
        viewController_->placePreview(new platform::CaptureVideoPreviewLayer(session_));
        viewController_->updateInterface();
        session_->startRunning();
        return true;
    }
    void willTerminate() override { session_->stopRunning(); }

private:
    std::shared_ptr<platform::CaptureSession> session_;
    std::unique_ptr<VarnikViewController> viewController_;
};

}  // namespace

int main(int argc, char** argv) {
    platform::configureCamerasFromArguments(argc, argv);
    return platform::applicationMain(argc, argv, [] { return std::make_unique<MainScreenDelegate>(); });
}
