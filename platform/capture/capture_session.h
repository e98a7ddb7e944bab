#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/serial_queue.h"
#include "platform/capture/capture_device.h"
#include "platform/capture/capture_types.h"
#include "platform/capture/frame_rate_gate.h"
#include "platform/capture/image_buffer.h"

// A session is built on the main thread like this:
//
//   auto session = std::make_shared<CaptureSession>();
//   session->beginConfiguration();
//   session->setSessionPreset(SessionPreset::Preset1280x720);
//   auto output = std::make_shared<VideoDataOutput>();
//   output->setVideoSettings(PixelFormatType32BGRA);
//   output->setAlwaysDiscardsLateVideoFrames(true);
//   output->setMinFrameDuration(1, 24);
//   output->setSampleBufferDelegate(delegate, std::make_shared<SerialQueue>("cameraQueue"));
//   session->addInput(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDevice()));
//   session->addOutput(output);
//   session->commitConfiguration();
//   session->startRunning();
namespace platform {

// A camera as the input of a session.
class CaptureDeviceInput {
public:
    static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<CaptureDevice> device);
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

// The link from a session's camera to an output. Its video orientation turns
// the pictures that the output delivers (landscape right: as the camera sees).
class CaptureConnection {
public:
    bool isVideoOrientationSupported() const { return true; }
    int videoOrientation() const { return orientation_.load(); }
    void setVideoOrientation(int orientation);

private:
    std::atomic<int> orientation_{VideoOrientationLandscapeRight};
};

class VideoDataOutput;

class SampleBufferDelegate {
public:
    virtual ~SampleBufferDelegate() = default;
    // One camera frame, called on the output's serial queue, never two at once.
    virtual void captureOutput(VideoDataOutput& output, const SampleBuffer& sampleBuffer,
                               CaptureConnection& connection) = 0;
};

// Delivers the session's frames as 32-bit BGRA sample buffers to a delegate on
// a serial queue. With late frames discarded (the default), a frame that comes
// while the delegate is still busy with the previous one is dropped, never
// queued; the minimum frame duration bounds the rate.
class VideoDataOutput {
public:
    VideoDataOutput();
    ~VideoDataOutput();
    VideoDataOutput(const VideoDataOutput&) = delete;
    VideoDataOutput& operator=(const VideoDataOutput&) = delete;

    // Only PixelFormatType32BGRA is offered; any other is refused.
    bool setVideoSettings(uint32_t pixelFormatType);
    uint32_t pixelFormatType() const { return PixelFormatType32BGRA; }

    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardsLate_.store(discard); }
    bool alwaysDiscardsLateVideoFrames() const { return discardsLate_.load(); }

    // value / timescale seconds, as 1 / 24; 0 leaves the rate to the camera.
    void setMinFrameDuration(int64_t value, int32_t timescale);
    double minFrameDuration() const { return minFrameDuration_.load(); }

    // The queue is kept alive by the output.
    void setSampleBufferDelegate(SampleBufferDelegate* delegate, std::shared_ptr<SerialQueue> queue);
    // The caller keeps the queue alive for as long as the output may deliver.
    void setSampleBufferDelegate(SampleBufferDelegate* delegate, SerialQueue* queue);

    CaptureConnection* connection();

    // Frames dropped because the delegate was still busy, since the output was made.
    uint64_t lateFrameCount() const;

    struct Link;

private:
    friend class CaptureSession;
    void beginRun();
    void offer(const std::shared_ptr<ImageBuffer>& picture, double time, uint64_t frameNumber,
               const std::atomic<bool>& stop);
    void endRun();  // returns once no frame of the run is delivered any more

    std::shared_ptr<Link> link_;
    // Held here, not by the queued deliveries, so that a queue is never let go
    // of on its own thread.
    std::shared_ptr<SerialQueue> keptQueue_;
    std::atomic<bool> discardsLate_{true};
    std::atomic<double> minFrameDuration_{0};
    FrameRateGate gate_;  // used by the capture thread only
    ImageBufferPool turnedPictures_;
};

// Runs one camera into its outputs on a capture thread of its own.
class CaptureSession {
public:
    CaptureSession();
    ~CaptureSession();  // stops running
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Changes between these two take effect together at the commit.
    void beginConfiguration();
    void commitConfiguration();

    bool canSetSessionPreset(SessionPreset) const { return true; }
    void setSessionPreset(SessionPreset preset);
    SessionPreset sessionPreset() const;

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;  // one camera at a time
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    bool canAddOutput(const std::shared_ptr<VideoDataOutput>& output) const;
    void addOutput(std::shared_ptr<VideoDataOutput> output);
    void removeOutput(const std::shared_ptr<VideoDataOutput>& output);

    void startRunning();
    // Returns once no output will deliver a further frame, also when the camera
    // has died. Call it from the main thread, not from a delegate.
    void stopRunning();
    bool isRunning() const;

    std::shared_ptr<CaptureDevice> device() const;  // the input's camera, or null
    // The latest picture (as the camera sees it) and a count of the pictures
    // so far that only grows, for previews.
    std::shared_ptr<ImageBuffer> latestFrame(uint64_t* frameNumber = nullptr) const;

private:
    void configurationChanged();
    void startThread();
    void stopThread();
    void captureLoop(std::shared_ptr<CaptureDevice> device, std::vector<std::shared_ptr<VideoDataOutput>> outputs,
                     int width, int height, double framesPerSecond);

    std::mutex runMutex_;  // held by start, stop and restart
    mutable std::mutex mutex_;
    int configurationDepth_ = 0;
    bool changedWhileConfiguring_ = false;
    SessionPreset preset_ = SessionPreset::Preset640x480;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs_;
    bool running_ = false;
    std::vector<std::shared_ptr<VideoDataOutput>> runningOutputs_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::shared_ptr<ImageBufferPool> pool_;
    std::shared_ptr<ImageBuffer> latest_;
    uint64_t latestNumber_ = 0;
};

}  // namespace platform
