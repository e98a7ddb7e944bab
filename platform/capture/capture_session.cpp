/*
 * Runs one camera on a thread of its own and hands its pictures to outputs, which pass them to
 * delegates on serial queues. captureLoop reads a picture, publishes it as the latest for
 * previews, then offers it to the outputs in turn; offer may drop it, wait, turn it, or queue a
 * delivery. runMutex_ serialises start, stop and restart and is taken before mutex_, which guards
 * the configuration and the latest picture. Stopping has a fixed order: raise the stop flag, join
 * the thread, then end the run of the outputs.
 */
#include "platform/capture/capture_session.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/base/guarded_call.h"
#include "platform/base/log.h"
#include "platform/capture/frame_rotation.h"

namespace platform {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(std::shared_ptr<CaptureDevice> device) {
    // A null device gives a null input, which canAddInput refuses, so the calls can be chained
    // without a check.
    if (!device) return nullptr;
    return std::make_shared<CaptureDeviceInput>(std::move(device));
}

void CaptureConnection::setVideoOrientation(int orientation) {
    if (orientation >= VideoOrientationPortrait && orientation <= VideoOrientationLandscapeLeft)
        orientation_.store(orientation);
}

// What queued deliveries share with the output; it outlives both.
struct VideoDataOutput::Link {
    // Guards the three pointers below; the orientation and the counters are atomic and are read
    // without it.
    std::mutex mutex;
    SampleBufferDelegate* delegate = nullptr;
    SerialQueue* queue = nullptr;
    VideoDataOutput* output = nullptr;
    CaptureConnection connection;
    std::atomic<uint64_t> run{0};      // deliveries of an ended run are not made
    std::atomic<bool> busy{false};     // a delivery is queued or under way
    std::atomic<uint64_t> late{0};
};

VideoDataOutput::VideoDataOutput() : link_(std::make_shared<Link>()) { link_->output = this; }

VideoDataOutput::~VideoDataOutput() {
    // Ending the run first waits for a delivery that may be using this output, unless this is the
    // queue's own thread. The pointers are cleared afterwards, so a delivery still queued finds
    // null.
    endRun();
    std::lock_guard lock(link_->mutex);
    link_->output = nullptr;
    link_->delegate = nullptr;
}

bool VideoDataOutput::setVideoSettings(uint32_t pixelFormatType) { return pixelFormatType == PixelFormatType32BGRA; }

void VideoDataOutput::setMinFrameDuration(int64_t value, int32_t timescale) {
    // A value or timescale of zero or less means no limit; 1 and 24 give about 0.042 seconds.
    minFrameDuration_.store(value > 0 && timescale > 0 ? static_cast<double>(value) / timescale : 0.0);
}

void VideoDataOutput::setSampleBufferDelegate(SampleBufferDelegate* delegate, std::shared_ptr<SerialQueue> queue) {
    std::shared_ptr<SerialQueue> previous;  // let go of after the lock: its last calls take it
    std::lock_guard lock(link_->mutex);
    link_->delegate = delegate;
    link_->queue = queue.get();
    previous = std::exchange(keptQueue_, std::move(queue));
}

void VideoDataOutput::setSampleBufferDelegate(SampleBufferDelegate* delegate, SerialQueue* queue) {
    // Declared before the lock and so destroyed after it is released. keptQueue_ is left empty,
    // because here the caller owns the new queue.
    std::shared_ptr<SerialQueue> previous;
    std::lock_guard lock(link_->mutex);
    link_->delegate = delegate;
    link_->queue = queue;
    previous = std::move(keptQueue_);
}

CaptureConnection* VideoDataOutput::connection() { return &link_->connection; }

uint64_t VideoDataOutput::lateFrameCount() const { return link_->late.load(); }

void VideoDataOutput::beginRun() {
    // Called before the capture thread starts, so the gate can be replaced without a lock. A
    // minimum duration set during a run reaches the gate at the next start.
    gate_ = FrameRateGate(minFrameDuration());
    link_->busy.store(false);
}

void VideoDataOutput::offer(const std::shared_ptr<ImageBuffer>& picture, double time, uint64_t frameNumber,
                            const std::atomic<bool>& stop) {
    const std::shared_ptr<Link> link = link_;
    // Only offer sets busy, and the queued delivery clears it, so an output has at most one
    // delivery outstanding in a run.
    if (link->busy.load()) {
        if (discardsLate_.load()) {
            link->late.fetch_add(1);
            return;
        }
        while (link->busy.load()) {  // hold the camera back until the delegate is done
            // Without this check, stopThread would wait in join for as long as the delegate stays
            // busy.
            if (stop.load()) return;
            sleepForSeconds(0.001);
        }
    }
    // The gate comes after the busy check, so a frame dropped as late does not use up a turn in
    // the frame rate.
    if (!gate_.admit(time)) return;

    SerialQueue* queue;
    std::shared_ptr<SerialQueue> holdQueue;  // so that a queue replaced meanwhile stays until queued on
    {
        std::lock_guard lock(link->mutex);
        queue = link->queue;
        holdQueue = keptQueue_;
        // Leaves before busy is set, since no delivery would follow to clear it.
        if (queue == nullptr || link->delegate == nullptr) return;
    }
    std::shared_ptr<ImageBuffer> image = picture;
    // Read once, so that the size and the turning agree even if the orientation is changed
    // meanwhile. Landscape right passes the camera's picture on uncopied; the others get a turned
    // copy, and the session's latest picture stays as the camera saw it.
    const int orientation = link->connection.videoOrientation();
    if (orientation != VideoOrientationLandscapeRight) {
        int w = 0, h = 0;
        orientedSize(picture->width(), picture->height(), orientation, w, h);
        image = turnedPictures_.take(w, h);
        rotateImage(*picture, *image, orientation);
    }
    // Set before queueing: a quick delivery could otherwise clear the flag first, and it would
    // then stay set with nothing left to clear it.
    link->busy.store(true);
    // The delivery carries the run it belongs to. If it is queued in run 3 and endRun makes that 4
    // before it starts, the delegate is not called.
    const uint64_t run = link->run.load();
    queue->async([link, run, sample = SampleBuffer(std::move(image), time, frameNumber)] {
        {
            // The mutex is not recursive and the output's setters take it, so it is held only to
            // copy the pointers and is free while the delegate runs.
            std::unique_lock lock(link->mutex);
            SampleBufferDelegate* delegate = link->delegate;
            VideoDataOutput* output = link->output;
            lock.unlock();
            if (link->run.load() == run && delegate != nullptr && output != nullptr) {
                // A delegate that throws loses this frame only; the camera goes on.
                try {
                    delegate->captureOutput(*output, sample, link->connection);
                } catch (...) {
                    char where[64];
                    std::snprintf(where, sizeof where, "Camera frame %llu dropped",
                                  static_cast<unsigned long long>(sample.frameNumber()));
                    logCaughtException(where);
                }
            }
        }
        // Reached also when the run has ended or the delegate threw, so the output can take frames
        // again.
        link->busy.store(false);
    });
}

void VideoDataOutput::endRun() {
    link_->run.fetch_add(1);
    SerialQueue* queue;
    {
        std::lock_guard lock(link_->mutex);
        queue = link_->queue;
    }
    // Wait out a delivery under way; those still queued see the run ended.
    if (queue != nullptr && !queue->isCurrent()) queue->sync([] {});
}

CaptureSession::CaptureSession() : pool_(std::make_shared<ImageBufferPool>()) {}

// The thread uses this session's members, and destroying a joinable std::thread ends the program,
// so it has to be joined first.
CaptureSession::~CaptureSession() { stopRunning(); }

void CaptureSession::beginConfiguration() {
    std::lock_guard lock(mutex_);
    ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
    bool apply = false;
    {
        std::lock_guard lock(mutex_);
        // A commit without a matching begin is ignored. Pairs may nest: after two begins, the
        // first commit only lowers the depth to 1 and the second applies the changes.
        if (configurationDepth_ == 0) return;
        if (--configurationDepth_ == 0 && changedWhileConfiguring_) {
            changedWhileConfiguring_ = false;
            apply = true;
        }
    }
    // Called with mutex_ released, because configurationChanged takes runMutex_ first and then
    // mutex_ again.
    if (apply) configurationChanged();
}

void CaptureSession::setSessionPreset(SessionPreset preset) {
    {
        std::lock_guard lock(mutex_);
        // Setting the same preset again returns here and does not restart a running camera.
        if (preset_ == preset) return;
        preset_ = preset;
    }
    configurationChanged();
}

SessionPreset CaptureSession::sessionPreset() const {
    std::lock_guard lock(mutex_);
    return preset_;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    std::lock_guard lock(mutex_);
    return input != nullptr && inputs_.empty();
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    if (!canAddInput(input)) return;
    {
        std::lock_guard lock(mutex_);
        inputs_.push_back(std::move(input));
    }
    configurationChanged();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    {
        std::lock_guard lock(mutex_);
        std::erase(inputs_, input);
    }
    configurationChanged();
}

bool CaptureSession::canAddOutput(const std::shared_ptr<VideoDataOutput>& output) const {
    std::lock_guard lock(mutex_);
    return output != nullptr && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(std::shared_ptr<VideoDataOutput> output) {
    if (!canAddOutput(output)) return;
    {
        std::lock_guard lock(mutex_);
        outputs_.push_back(std::move(output));
    }
    configurationChanged();
}

void CaptureSession::removeOutput(const std::shared_ptr<VideoDataOutput>& output) {
    {
        std::lock_guard lock(mutex_);
        std::erase(outputs_, output);
    }
    configurationChanged();
}

// Outside a configuration, a change to a running session restarts its camera.
void CaptureSession::configurationChanged() {
    // Held over the whole restart, so that no start or stop can come between stopThread and
    // startThread.
    std::lock_guard run(runMutex_);
    {
        std::lock_guard lock(mutex_);
        if (configurationDepth_ > 0) {
            changedWhileConfiguring_ = true;
            return;
        }
        if (!running_) return;
    }
    // mutex_ must be free here: the capture thread takes it to publish a picture, and joining that
    // thread while holding it would deadlock.
    stopThread();
    startThread();
}

void CaptureSession::startRunning() {
    std::lock_guard run(runMutex_);
    {
        std::lock_guard lock(mutex_);
        if (running_) return;
        // Says that the session was started, not that pictures come: it stays true without a
        // camera or after the camera fails, so stopRunning still joins the thread and ends the
        // outputs' runs.
        running_ = true;
    }
    startThread();
}

void CaptureSession::stopRunning() {
    std::lock_guard run(runMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        running_ = false;
    }
    stopThread();
}

bool CaptureSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::shared_ptr<CaptureDevice> CaptureSession::device() const {
    std::lock_guard lock(mutex_);
    return inputs_.empty() ? nullptr : inputs_.front()->device();
}

std::shared_ptr<ImageBuffer> CaptureSession::latestFrame(uint64_t* frameNumber) const {
    std::lock_guard lock(mutex_);
    if (frameNumber != nullptr) *frameNumber = latestNumber_;
    return latest_;
}

void CaptureSession::startThread() {
    std::shared_ptr<CaptureDevice> camera;
    SessionPreset preset;
    {
        std::lock_guard lock(mutex_);
        camera = inputs_.empty() ? nullptr : inputs_.front()->device();
        // A copy, so that an output removed from the session during the run still gets its endRun
        // in stopThread.
        runningOutputs_ = outputs_;
        preset = preset_;
    }
    if (!camera) return;  // running without a camera: no frames
    // The camera runs no faster than the fastest output asks, and at most 30 fps.
    double fps = 30;
    for (const auto& output : runningOutputs_) {
        const double d = output->minFrameDuration();
        if (d > 0) fps = std::min(fps, 1.0 / d);
    }
    // The gates and the stop flag are reset before the thread exists, since it uses both from its
    // first frame.
    for (const auto& output : runningOutputs_) output->beginRun();
    stop_.store(false);
    thread_ = std::thread([this, camera, outputs = runningOutputs_, preset, fps]() mutable {
        runGuarded("Capture thread ended", [&] {
            captureLoop(std::move(camera), std::move(outputs), presetWidth(preset), presetHeight(preset), fps);
        });
    });
}

void CaptureSession::stopThread() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    // Only after the join, when no further offer can come; a frame offered later would carry the
    // new run number and be delivered after the stop.
    for (const auto& output : runningOutputs_) output->endRun();
    runningOutputs_.clear();  // the latest picture stays, for a preview that stands still
}

void CaptureSession::captureLoop(std::shared_ptr<CaptureDevice> camera,
                                 std::vector<std::shared_ptr<VideoDataOutput>> outputs, int width, int height,
                                 double framesPerSecond) {
    std::string failure;
    std::unique_ptr<FrameSource> source;
    try {
        source = camera->openSource(width, height, framesPerSecond, pool_, stop_, failure);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!source) {
        // A stop during opening is not a failure and is not logged.
        if (stop_.load()) return;
        logFormat("Camera %s cannot start: %s", camera->localizedName().c_str(), failure.c_str());
        return;
    }
    // Frame times and numbers count from the opening of the source, so both begin again after a
    // restart.
    const double start = steadySeconds();
    uint64_t number = 0;
    for (;;) {
        // Kept outside the guarded function, because a return in there leaves only that function
        // and not the loop.
        bool ended = false;
        // A frame whose reading or handing on throws (no memory for a picture)
        // is dropped; the camera goes on with the next.
        runGuarded("Camera frame dropped", [&] {
            std::shared_ptr<ImageBuffer> picture;
            const FrameSource::Result result = source->next(picture, stop_, failure);
            if (result == FrameSource::Result::Stopped || stop_.load()) {
                ended = true;
                return;
            }
            if (result == FrameSource::Result::Failed) {
                logFormat("Camera %s stopped: %s", camera->localizedName().c_str(), failure.c_str());
                ended = true;
                return;
            }
            const double time = steadySeconds() - start;
            ++number;
            {
                std::lock_guard lock(mutex_);
                latest_ = picture;
                // Unlike number, this goes on across restarts, so a preview that compares numbers
                // notices the first picture of a new run.
                ++latestNumber_;
            }
            // Done without mutex_, since an output that does not discard late frames can wait here
            // for its delegate, which also delays the outputs after it.
            for (const auto& output : outputs) output->offer(picture, time, number, stop_);
        });
        if (ended || stop_.load()) break;
    }
}

}  // namespace platform
