#pragma once
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/capture/capture_preview_layer.h"
#include "platform/capture/capture_session.h"

class MainScreenLink;

// The application's one contact with the camera: builds the capture session
// for the requested frame size, receives its frames on the serial queue
// "cameraQueue" and runs the time-lapse clock on them (captureOutput), and
// offers the preview layer through which the main screen shows the live
// picture.
//
// Threads: captureOutput runs on "cameraQueue" only and is the only user of
// the last drawn picture; everything else runs on the main thread.
class iPhoneVideoGrabber : public platform::SampleBufferDelegate {
public:
    using DeviceList = std::function<std::vector<std::shared_ptr<platform::CaptureDevice>>()>;

    // `devices` lists the video cameras in the platform's order (back, front,
    // others); a test gives cameras of its own.
    explicit iPhoneVideoGrabber(DeviceList devices = &platform::CaptureDevice::devices);
    // Stops the session; a preview layer that the screen has not taken goes too.
    ~iPhoneVideoGrabber() override;
    iPhoneVideoGrabber(const iPhoneVideoGrabber&) = delete;
    iPhoneVideoGrabber& operator=(const iPhoneVideoGrabber&) = delete;

    // Builds and starts a new session at fps frames per second at most, with
    // the preset for width x height, replacing the previous session and
    // preview layer. Refreshes the capability flags (camera_capabilities.h),
    // sets Width and Height to the request, isHD and isFullHD to the preset
    // applied, and clears isFront when there is no front camera.
    void initCapture(int fps, int width, int height);

    // The first video camera at `position`, or null.
    std::shared_ptr<platform::CaptureDevice> cameraWithPosition(platform::CaptureDevicePosition position) const;

    // Locks focus, exposure and white balance as the settings ask and the
    // camera allows; leaves the rest as it was.
    void lockExposureAndFocus();
    // Returns focus, exposure and white balance to continuous automatic where
    // the camera has it, else to automatic.
    void unlockExposureAndFocus();

    // Stops the flow of frames; returns once no frame is delivered any more.
    void stopCapture();

    const std::shared_ptr<platform::CaptureSession>& captureSession() const { return captureSession_; }
    // Made on the main thread by initCapture. The grabber owns it until the
    // screen takes it by giving it a parent; after that the screen does, and
    // the next initCapture only lets go of it. Null when it has been deleted.
    platform::CaptureVideoPreviewLayer* previewLayer() const { return previewLayer_.data(); }

    int width() const { return width_; }    // of the preset the session was given
    int height() const { return height_; }
    bool bInitCalled() const { return bInitCalled_; }

    // One camera frame; "cameraQueue" only.
    void captureOutput(platform::VideoDataOutput& output, const platform::SampleBuffer& sampleBuffer,
                       platform::CaptureConnection& connection) override;

private:
    void handleFrame(const platform::SampleBuffer& sampleBuffer, platform::CaptureConnection& connection);
    void letGoOfSession();

    DeviceList devices_;
    std::shared_ptr<platform::CaptureDeviceInput> captureInput_;
    std::shared_ptr<platform::CaptureSession> captureSession_;
    std::shared_ptr<platform::VideoDataOutput> output_;
    QPointer<platform::CaptureVideoPreviewLayer> previewLayer_;
    std::shared_ptr<platform::ImageBuffer> currentFrame_;  // the camera queue's own
    int width_ = 0;
    int height_ = 0;
    bool bInitCalled_ = false;
};

// The one camera grabber, made by the main screen's start-up and kept until
// the process ends; null before. Main thread.
extern iPhoneVideoGrabber* videoGrabber;
