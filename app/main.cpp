// Program entry. The screens are still to come: until they are, the window
// shows the back camera's live picture, so that the run command starts what
// is built (cameras, shell, window).
#include <memory>

#include "platform/capture/camera_lineup.h"
#include "platform/capture/capture_device.h"
#include "platform/capture/capture_preview_layer.h"
#include "platform/capture/capture_session.h"
#include "platform/shell/application.h"

namespace {

class LivePictureDelegate : public platform::ApplicationDelegate {
public:
    bool didFinishLaunching() override {
        session_ = std::make_shared<platform::CaptureSession>();
        session_->beginConfiguration();
        session_->setSessionPreset(platform::SessionPreset::Preset1280x720);
        if (auto device = platform::CaptureDevice::defaultDevice()) {
            session_->addInput(platform::CaptureDeviceInput::deviceInputWithDevice(device));
        }
        session_->commitConfiguration();
        platform::setRootView(new platform::CaptureVideoPreviewLayer(session_));
        session_->startRunning();
        return true;
    }
    void willTerminate() override { session_->stopRunning(); }

private:
    std::shared_ptr<platform::CaptureSession> session_;
};

}  // namespace

int main(int argc, char** argv) {
    platform::configureCamerasFromArguments(argc, argv);
    return platform::applicationMain(argc, argv, [] { return std::make_unique<LivePictureDelegate>(); });
}
