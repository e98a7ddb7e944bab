/*
 * Judges a movie by opening it, checking its container and decoding it to the end, counting the
 * frames and discarding the pictures. The first failure stops the walk and becomes the reason
 * handed back.
 */
#include "platform/media/movie_probe.h"

#include "platform/media/ffmpeg_video_reader.h"

namespace platform {
namespace {

bool fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

// One demuxer reads QuickTime and MP4 files; its first name is "mov".
bool isQuickTimeFamily(const std::string& containerName) {
    // The name may be a comma-separated list: "mov,mp4,m4a" gives "mov". Without a comma, find
    // returns npos and the whole name is compared.
    return containerName.substr(0, containerName.find(',')) == "mov";
}

}  // namespace

bool isPlayableMovie(const std::string& path, std::string* reason) {
    VideoReader reader;
    std::string failure;
    if (!reader.openFile(path, failure)) return fail(reason, failure);
    if (!isQuickTimeFamily(reader.containerName()))
        return fail(reason, std::string("it is not a QuickTime or MP4 movie but ") + reader.containerName());
    FramePtr frame(av_frame_alloc());
    if (!frame) return fail(reason, "out of memory");
    long frames = 0;
    for (;;) {
        switch (reader.read(frame.get(), failure)) {
            case VideoReader::Status::Frame:
                ++frames;
                // Drops the picture's buffers so that the same AVFrame can take the next one;
                // `continue` here resumes the outer loop.
                av_frame_unref(frame.get());
                continue;
            case VideoReader::Status::Again: continue;
            case VideoReader::Status::Damaged:
            case VideoReader::Status::Error:
                // One bad frame is enough to refuse the movie; the count tells how far decoding
                // came, as in "after 120 frames: ...".
                return fail(reason, "after " + std::to_string(frames) + " frames: " + failure);
            case VideoReader::Status::End:
                if (frames == 0) return fail(reason, "no frame of it decodes");
                return true;
        }
    }
}

}  // namespace platform
