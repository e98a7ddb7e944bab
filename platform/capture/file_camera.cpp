#include "platform/capture/file_camera.h"

#include <cmath>

#include "platform/capture/capture_device.h"
#include "platform/capture/decoded_frame_source.h"

namespace platform {
namespace {

bool openFile(VideoReader& reader, const std::string& path, const std::atomic<bool>* stop, std::string& failure) {
    // The file protocol only: a name never makes FFmpeg fetch or run anything else.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const bool opened = reader.open("file:" + path, nullptr, &options, stop, failure);
    av_dict_free(&options);
    return opened;
}

class FileSource : public DecodedFrameSource {
public:
    FileSource(int width, int height, std::shared_ptr<ImageBufferPool> pool)
        : DecodedFrameSource(width, height, std::move(pool)) {}

    bool open(const std::string& path, std::string& failure) {
        if (!openFile(reader_, path, nullptr, failure)) return false;
        const double fps = reader_.framesPerSecond();
        period_ = fps > 0.5 && fps <= 240 ? 1.0 / fps : 1.0 / 25;
        start_ = steadySeconds();
        return true;
    }

    Result next(std::shared_ptr<ImageBuffer>& frame, const std::atomic<bool>& stop, std::string& failure) override {
        for (;;) {
            if (stop.load()) return Result::Stopped;
            const VideoReader::Status status = reader_.read(frame_.get(), failure);
            if (status == VideoReader::Status::Error) return Result::Failed;
            if (status == VideoReader::Status::End || status == VideoReader::Status::Again) {
                if (status == VideoReader::Status::End) {
                    if (picturesThisPass_ == 0) {
                        failure = "no picture in the file could be decoded";
                        return Result::Failed;
                    }
                    picturesThisPass_ = 0;
                    if (!reader_.rewind()) {
                        failure = "the file cannot be played again from its start";
                        return Result::Failed;
                    }
                }
                continue;
            }
            ++picturesThisPass_;
            // Real time: picture n is shown n periods after the start; pictures
            // that are already late are skipped without converting them.
            const double due = start_ + static_cast<double>(count_++) * period_;
            if (due < steadySeconds() - period_) {
                av_frame_unref(frame_.get());
                continue;
            }
            if (!sleepUntilUnlessStopped(due, stop)) return Result::Stopped;
            return deliverDecoded(frame, failure);
        }
    }

private:
    double period_ = 1.0 / 25, start_ = 0;
    long count_ = 0;
    long picturesThisPass_ = 0;
};

class FileCamera : public CaptureDevice {
public:
    explicit FileCamera(const std::string& path) : CaptureDevice("file:" + path, "Video file " + path), path_(path) {}

    bool supportsSessionPreset(SessionPreset) const override { return true; }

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
    if (!openFile(reader, path, nullptr, failure)) return nullptr;
    FramePtr frame(av_frame_alloc());
    // The file must give at least one picture.
    for (;;) {
        const VideoReader::Status status = reader.read(frame.get(), failure);
        if (status == VideoReader::Status::Frame) break;
        if (status == VideoReader::Status::Error) return nullptr;
        if (status == VideoReader::Status::End) {
            failure = "no picture in it could be decoded";
            return nullptr;
        }
    }
    return std::make_shared<FileCamera>(path);
}

}  // namespace platform
