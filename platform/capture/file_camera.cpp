/*
 * Plays a video file as if it were a camera. makeFileCamera() first decodes one picture with a
 * reader of its own, to prove that the file is usable, and drops that reader. Each openSource()
 * call then opens the file afresh in a FileSource, whose nextDecoded() reads pictures, holds each
 * back until its time on the steady clock, and rewinds at the end.
 */
#include "platform/capture/file_camera.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/capture/capture_device.h"
#include "platform/capture/decoded_frame_source.h"

namespace platform {
namespace {

// Bounds the trial in makeFileCamera(): 49 damaged reads are passed over, and the 50th rejects the
// file.
constexpr int maxDamagedBeforeAPicture = 50;

class FileSource : public DecodedFrameSource {
public:
    FileSource(int width, int height, std::shared_ptr<ImageBufferPool> pool)
        : DecodedFrameSource(width, height, std::move(pool)) {}

    bool open(const std::string& path, std::string& failure) {
        if (!reader_.openFile(path, failure)) return false;
        path_ = path;
        const double fps = reader_.framesPerSecond();
        // A missing or implausible rate falls back to 25 fps: 30 gives a period of 1/30 s, while 0
        // (unknown) or 1000 gives 0.04 s.
        period_ = fps > 0.5 && fps <= 240 ? 1.0 / fps : 1.0 / 25;
        // The clock starts here, not at the first read, so time lost in between makes the first
        // pictures late.
        start_ = steadySeconds();
        return true;
    }

protected:
    Result nextDecoded(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop,
                       std::string& failure) override {
        for (;;) {
            if (stop.load()) return Result::Stopped;
            const VideoReader::Status status = reader_.read(frame_.get(), failure);
            switch (status) {
                case VideoReader::Status::Error: return Result::Failed;
                case VideoReader::Status::Again: continue;
                case VideoReader::Status::Damaged:
                    // What decodes is shown; the damage is told once.
                    if (!damageLogged_) logFormat("The camera file %s is damaged: %s", path_.c_str(), failure.c_str());
                    damageLogged_ = true;
                    if (++damagedInARow_ == maxDamagedInARow) return Result::Failed;
                    continue;
                case VideoReader::Status::End:
                    // A whole pass without a picture would repeat for ever, so it ends the source
                    // instead of rewinding.
                    if (picturesThisPass_ == 0) {
                        failure = "no picture in the file could be decoded";
                        return Result::Failed;
                    }
                    picturesThisPass_ = 0;
                    if (!reader_.rewind()) {
                        failure = "the file cannot be played again from its start";
                        return Result::Failed;
                    }
                    continue;
                case VideoReader::Status::Frame: break;
            }
            // Only an unbroken run of damage ends the source; one good picture clears the count.
            damagedInARow_ = 0;
            ++picturesThisPass_;
            // Real time: picture n is shown n periods after the start; pictures
            // that are already late are skipped without converting them.
            const double due = start_ + static_cast<double>(count_++) * period_;
            // One period of lateness is tolerated. With a period of 0.04 s, picture 10 is due at
            // 0.40 s: at 0.43 s it is still shown, at 0.45 s it is dropped and the next one read.
            if (due < steadySeconds() - period_) {
                av_frame_unref(frame_.get());
                continue;
            }
            if (!sleepUntilUnlessStopped(due, stop)) return Result::Stopped;
            return deliverDecoded(frame, failure);
        }
    }

private:
    std::string path_;
    double period_ = 1.0 / 25, start_ = 0;
    // Counts dropped pictures too and is not reset by a rewind, so due times keep rising from one
    // pass to the next.
    long count_ = 0;
    long picturesThisPass_ = 0;
    int damagedInARow_ = 0;
    bool damageLogged_ = false;
};

class FileCamera : public CaptureDevice {
public:
    explicit FileCamera(const std::string& path) : CaptureDevice("file:" + path, "Video file " + path), path_(path) {}

    bool supportsSessionPreset(SessionPreset) const override { return true; }

    // The requested frame rate is not used, as the file's own rate sets the pace. Each source has
    // its own reader and so its own place in the file.
    std::unique_ptr<FrameSource> openSource(int width, int height, double, std::shared_ptr<ImageBufferPool> pool,
                                            const std::atomic<bool>&, std::string& failure) override {
        auto source = std::make_unique<FileSource>(width, height, std::move(pool));
        if (!source->open(path_, failure)) return nullptr;
        return source;
    }

private:
    std::string path_;
};

}  // namespace

std::shared_ptr<CaptureDevice> makeFileCamera(const std::string& path, std::string& failure) {
    VideoReader reader;
    if (!reader.openFile(path, failure)) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        failure = "out of memory";
        return nullptr;
    }
    // The file must give at least one picture.
    for (int damaged = 0;;) {
        switch (reader.read(frame.get(), failure)) {
            case VideoReader::Status::Frame: return std::make_shared<FileCamera>(path);
            case VideoReader::Status::Error: return nullptr;
            case VideoReader::Status::Again: continue;
            case VideoReader::Status::Damaged:
                // Skipped here; the running camera tells of it.
                if (++damaged < maxDamagedBeforeAPicture) continue;
                return nullptr;
            case VideoReader::Status::End:
                failure = "no picture in it could be decoded";
                return nullptr;
        }
    }
}

}  // namespace platform
