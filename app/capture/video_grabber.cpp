/*
 * Builds, starts and stops the camera session that delivers frames to this object. initCapture
 * lists the devices, lets chooseSession pick camera and preset, replaces the old session and
 * writes the outcome to captureSettings and the capability flags; frames then arrive on the camera
 * queue through the output's delegate. stopCapture halts the session but keeps it, and the next
 * initCapture makes a new one. Locking and unlocking act on the camera that initCapture last chose
 * and do nothing without one.
 */
#include "app/capture/video_grabber.h"

#include "app/capture/camera_capabilities.h"
#include "app/capture/camera_choice.h"
#include "platform/base/serial_queue.h"
#include "settings/capture_settings.h"

using namespace platform;

iPhoneVideoGrabber* videoGrabber = nullptr;

iPhoneVideoGrabber::iPhoneVideoGrabber(DeviceList devices) : devices_(std::move(devices)) {}

iPhoneVideoGrabber::~iPhoneVideoGrabber() {
    letGoOfSession();
    // A layer that has a parent is left to that parent; deleting it here as well would free it
    // twice.
    if (previewLayer_ && previewLayer_->parent() == nullptr) delete previewLayer_.data();
}

// A session that still ran would deliver on a queue of its own, beside the
// new one; frames must come one at a time.
void iPhoneVideoGrabber::letGoOfSession() {
    if (captureSession_) captureSession_->stopRunning();
    // The output holds a plain pointer to this object, so it is detached before the grabber can
    // go. The cast picks the overload, since a shared_ptr queue is accepted too.
    if (output_) output_->setSampleBufferDelegate(nullptr, static_cast<SerialQueue*>(nullptr));
    output_.reset();
    captureSession_.reset();
}

std::shared_ptr<CaptureDevice> iPhoneVideoGrabber::cameraWithPosition(CaptureDevicePosition position) const {
    return cameraAtPosition(devices_(), position);
}

void iPhoneVideoGrabber::initCapture(int fps, int width, int height) {
    // One list serves both lookups, so front and back come from the same set of devices.
    const auto devices = devices_();
    const auto front = cameraAtPosition(devices, CaptureDevicePositionFront);
    const auto back = CaptureDevice::defaultDevice(devices);
    const CameraLineup cameras = describeCameras(back.get(), front.get());
    hasFrontCamera = cameras.hasFront;
    // Without a front camera the flag keeps its earlier value, so hasFrontCamera has to be read
    // first.
    if (cameras.hasFront) frontSupports720p = cameras.frontSupports720p;

    const SessionChoice choice = chooseSession(cameras, width, height, captureSettings.isFront != 0);
    // A front camera that was asked for but is missing clears the setting, because the frame
    // drawing reads isFront and must match the camera in use.
    if (!choice.useFront) captureSettings.isFront = 0;
    captureInput_ = CaptureDeviceInput::deviceInputWithDevice(choice.useFront ? front : back);

    letGoOfSession();
    captureSession_ = std::make_shared<CaptureSession>();
    captureSession_->beginConfiguration();

    supports720p = cameras.backSupports720p;
    supports1080p = cameras.backSupports1080p;
    // These hold the preset's size, while the settings below keep the requested one: a refused
    // 1920x1080 gives 640x480 here and leaves isFullHD at 0.
    width_ = choice.width;
    height_ = choice.height;
    captureSettings.isHD = choice.isHD;
    captureSettings.isFullHD = choice.isFullHD;
    captureSettings.Width = width;
    captureSettings.Height = height;
    captureSession_->setSessionPreset(choice.preset);

    if (previewLayer_ && previewLayer_->parent() == nullptr) delete previewLayer_.data();
    previewLayer_ = new CaptureVideoPreviewLayer(captureSession_);

    output_ = std::make_shared<VideoDataOutput>();
    output_->setVideoSettings(PixelFormatType32BGRA);
    // Frames that come while an earlier one is still being handled are discarded, so slow
    // processing builds up no backlog.
    output_->setAlwaysDiscardsLateVideoFrames(true);
    // The shortest time between frames is 1/fps seconds; 24 allows at most 24 frames a second.
    output_->setMinFrameDuration(1, fps);
    // The queue is serial, so captureOutput gets one frame at a time.
    output_->setSampleBufferDelegate(this, std::make_shared<SerialQueue>("cameraQueue"));

    // Without a camera input the session is still built and started, just with nothing to deliver.
    if (captureInput_) captureSession_->addInput(captureInput_);
    captureSession_->addOutput(output_);
    // Preset, input and output take effect together here, and the session starts only after that.
    captureSession_->commitConfiguration();
    captureSession_->startRunning();
    bInitCalled_ = true;
}

void iPhoneVideoGrabber::stopCapture() {
    if (captureSession_) captureSession_->stopRunning();
}

void iPhoneVideoGrabber::lockExposureAndFocus() {
    const auto device = captureInput_ ? captureInput_->device() : nullptr;
    if (!device) return;
    device->lockForConfiguration();
    // Each mode changes only if its setting asks for it and the camera supports it; otherwise the
    // current mode stays.
    if (captureSettings.isLockExposure && device->isExposureModeSupported(ExposureModeLocked))
        device->setExposureMode(ExposureModeLocked);
    if (captureSettings.isLockFocus && device->isFocusModeSupported(FocusModeLocked))
        device->setFocusMode(FocusModeLocked);
    if (captureSettings.isLockWhiteBalance && device->isWhiteBalanceModeSupported(WhiteBalanceModeLocked))
        device->setWhiteBalanceMode(WhiteBalanceModeLocked);
    // The modes hold without the lock; keeping it would shut everyone else out.
    device->unlockForConfiguration();
}

void iPhoneVideoGrabber::unlockExposureAndFocus() {
    const auto device = captureInput_ ? captureInput_->device() : nullptr;
    if (!device) return;
    device->lockForConfiguration();
    // The one-shot mode comes first and the continuous one second, here and for exposure and white
    // balance below. A camera with both ends in the continuous mode, and one with only the first
    // keeps that.
    if (device->isFocusModeSupported(FocusModeAutoFocus)) device->setFocusMode(FocusModeAutoFocus);
    if (device->isFocusModeSupported(FocusModeContinuousAutoFocus)) device->setFocusMode(FocusModeContinuousAutoFocus);
    if (device->isExposureModeSupported(ExposureModeAutoExpose)) device->setExposureMode(ExposureModeAutoExpose);
    if (device->isExposureModeSupported(ExposureModeContinuousAutoExposure))
        device->setExposureMode(ExposureModeContinuousAutoExposure);
    if (device->isWhiteBalanceModeSupported(WhiteBalanceModeAutoWhiteBalance))
        device->setWhiteBalanceMode(WhiteBalanceModeAutoWhiteBalance);
    if (device->isWhiteBalanceModeSupported(WhiteBalanceModeContinuousAutoWhiteBalance))
        device->setWhiteBalanceMode(WhiteBalanceModeContinuousAutoWhiteBalance);
    device->unlockForConfiguration();
}
