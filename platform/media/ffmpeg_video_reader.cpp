/*
 * Opens a video file or capture device through FFmpeg and decodes its best video stream one
 * picture at a time. A file is read through our own descriptor, a device through FFmpeg's input
 * format; both then share one path that opens the demuxer, picks the stream and opens the decoder.
 * Reading asks the decoder first and fetches a packet only when it wants one. The held packet and
 * the draining flag carry state from one read to the next, and rewinding resets both. Reading,
 * rewinding and the size and rate queries need a successful open.
 */
#include "platform/media/ffmpeg_video_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/version.h>
}

#include "platform/base/regular_file.h"
#include "platform/media/ffmpeg_error.h"

namespace platform {
namespace {

constexpr int inputBufferSize = 1 << 16;

// What a demuxer gets when it asks for another file or URL than the one it
// reads (a reference, a playlist entry): a refusal.
int refuseOtherInputs(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) noexcept {
    return AVERROR(EPERM);
}

}  // namespace

// The bytes of one regular file, opened by us, for FFmpeg to read.
class VideoReader::FileInput {
public:
    static std::unique_ptr<FileInput> open(const std::string& path, std::string& failure) {
        const int fd = openRegularFile(path, O_RDONLY, 0, failure);
        if (fd < 0) return nullptr;
        // The object takes the descriptor at once, so every return below closes it.
        std::unique_ptr<FileInput> input(new FileInput(fd));
        auto* buffer = static_cast<unsigned char*>(av_malloc(inputBufferSize));
        input->io_ = buffer ? avio_alloc_context(buffer, inputBufferSize, 0, input.get(), &readBytes, nullptr, &seek)
                            : nullptr;
        if (input->io_ == nullptr) {
            // Without a context nothing else owns the buffer; av_free accepts null if it was the
            // buffer that failed.
            av_free(buffer);
            failure = "out of memory";
            return nullptr;
        }
        return input;
    }

    ~FileInput() {
        if (io_ != nullptr) {
            // FFmpeg may have replaced the buffer it was given, so the context's current one is
            // freed. avio_context_free does not free it.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        ::close(fd_);
    }

    AVIOContext* context() const { return io_; }

private:
    explicit FileInput(int fd) : fd_(fd) {}

    static int readBytes(void* opaque, uint8_t* buffer, int size) noexcept {
        const auto* self = static_cast<const FileInput*>(opaque);
        ssize_t n;
        do n = ::read(self->fd_, buffer, static_cast<size_t>(size));
        while (n < 0 && errno == EINTR);
        if (n < 0) return AVERROR(errno);
        // FFmpeg expects AVERROR_EOF at the end of the input, not the zero that read returns.
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) noexcept {
        const auto* self = static_cast<const FileInput*>(opaque);
        // AVSEEK_SIZE asks for the file's size and must not move the position.
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(self->fd_, &info) == 0 ? info.st_size : AVERROR(errno);
        }
        // AVSEEK_FORCE is FFmpeg's own flag, which lseek would not understand.
        const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }

    int fd_;
    AVIOContext* io_ = nullptr;
};

VideoReader::VideoReader() : packet_(av_packet_alloc()) { routeFfmpegLog(); }

VideoReader::~VideoReader() {
    // Closing can log too. The scope ends before the members are destroyed, so its source is still
    // alive.
    FfmpegLogScope scope(log_.get());
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    file_.reset();  // after the demuxer that reads it
}

int VideoReader::interrupted(void* opaque) noexcept {
    const auto* reader = static_cast<const VideoReader*>(opaque);
    // A result of 1 makes FFmpeg give up a blocking call. For files there is no flag, so they are
    // not interrupted.
    return reader->stop_ != nullptr && reader->stop_->load() ? 1 : 0;
}

bool VideoReader::openFile(const std::string& path, std::string& failure) {
    log_ = std::make_unique<FfmpegLogSource>(path);
    // Has to be set before the stream is opened, which takes a present file as the sign to read
    // through it.
    file_ = FileInput::open(path, failure);
    return file_ != nullptr && openStream(path, nullptr, nullptr, false, failure);
}

bool VideoReader::openDevice(const std::string& url, const AVInputFormat* format, AVDictionary** options,
                             const std::atomic<bool>* stop, std::string& failure) {
    log_ = std::make_unique<FfmpegLogSource>(url);
    // Just the pointer is kept, so the flag must outlive the reader's use of the device.
    stop_ = stop;
    return openStream(url, format, options, true, failure);
}

bool VideoReader::openStream(const std::string& url, const AVInputFormat* format, AVDictionary** options,
                             bool device, std::string& failure) {
    FfmpegLogScope scope(log_.get());
    format_ = avformat_alloc_context();
    if (format_ == nullptr || packet_ == nullptr) {
        failure = "out of memory";
        return false;
    }
    format_->interrupt_callback.callback = &VideoReader::interrupted;
    format_->interrupt_callback.opaque = this;
    if (file_) {
        format_->pb = file_->context();
        // With this flag FFmpeg leaves the I/O context alone when it closes the input, and
        // FileInput remains its owner.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = &refuseOtherInputs;
    }
    // Lets av_read_frame return EAGAIN when no picture is waiting; read passes that on as Again.
    if (device) format_->flags |= AVFMT_FLAG_NONBLOCK;
    int ret = avformat_open_input(&format_, url.c_str(), format, options);
    if (ret < 0) {  // the context is freed by the failed open
        failure = ffmpegErrorText(ret);
        return false;
    }
    // Probing would read packets, so for a device the stream's description comes from opening it
    // alone.
    ret = device ? 0 : avformat_find_stream_info(format_, nullptr);
    if (ret < 0) {
        failure = ffmpegErrorText(ret);
        return false;
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0) {
        failure = stream_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "it holds no video";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr) {
        failure = "out of memory";
        return false;
    }
    // The decoder needs the stream's parameters, such as its size and extra data, before it is
    // opened.
    ret = avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    if (ret >= 0) {
        // One picture at a time: fast enough for 1080p at 24 fps, and every
        // message the decoder logs comes on the reading thread.
        codec_->thread_count = 1;
        ret = avcodec_open2(codec_, decoder, nullptr);
    }
    if (ret < 0) {
        failure = ffmpegErrorText(ret);
        return false;
    }
    return true;
}

VideoReader::Status VideoReader::read(AVFrame* frame, std::string& failure) {
    FfmpegLogScope scope(log_.get());
    for (;;) {
        // Asking for a picture before sending a packet empties the decoder first, since one packet
        // may yield several pictures or none.
        int ret = avcodec_receive_frame(codec_, frame);
        if (ret == 0) {
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                // The picture is dropped. Damaged leaves the reader usable, so the caller may read
                // on.
                av_frame_unref(frame);
                failure = "a picture decodes with errors";
                return Status::Damaged;
            }
            return Status::Frame;
        }
        if (ret == AVERROR_EOF) return Status::End;
        if (ret != AVERROR(EAGAIN)) {
            failure = ffmpegErrorText(ret);
            // Lack of memory or a bug in FFmpeg is an Error; other decoding failures are blamed on
            // the data.
            return ret == AVERROR(ENOMEM) || ret == AVERROR_BUG ? Status::Error : Status::Damaged;
        }
        // Nothing more can be sent once draining has begun, so a decoder that asks for input is at
        // its end.
        if (draining_) return Status::End;
        // The decoder has just run out of pictures, so it should now take the packet it refused
        // earlier.
        if (packetHeld_) {
            const Status sent = sendPacket(failure);
            if (sent != Status::Again) return sent;
            continue;
        }
        ret = av_read_frame(format_, packet_);
        if (ret == AVERROR(EAGAIN)) return Status::Again;
        if (ret == AVERROR_EOF) {
            draining_ = true;
            // A null packet starts draining: the decoder hands out the pictures it still holds,
            // then reports AVERROR_EOF.
            ret = avcodec_send_packet(codec_, nullptr);
            if (ret < 0 && ret != AVERROR_EOF) {
                failure = ffmpegErrorText(ret);
                return Status::Error;
            }
            // Checked once, when the demuxer reports the end. After this Damaged, further reads
            // still give the remaining pictures and then End.
            if (endsInsideItsVideo(failure)) return Status::Damaged;
            continue;
        }
        if (ret < 0) {
            failure = ffmpegErrorText(ret);
            return Status::Error;
        }
        // Packets of sound and other streams must be released before the packet is reused.
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        if (packet_->flags & AV_PKT_FLAG_CORRUPT) {
            failure = "a packet of its video is cut short at byte " + std::to_string(packet_->pos);
            av_packet_unref(packet_);
            return Status::Damaged;
        }
        const Status sent = sendPacket(failure);
        if (sent != Status::Again) return sent;
    }
}

// Again when the packet is taken, or held until the decoder has given its
// next picture; Damaged when the decoder finds it broken.
VideoReader::Status VideoReader::sendPacket(std::string& failure) {
    const int ret = avcodec_send_packet(codec_, packet_);
    // The first refusal keeps the packet for after the next picture. Dropping it would lose part
    // of the video and harm pictures that depend on it.
    if (ret == AVERROR(EAGAIN) && !packetHeld_) {
        packetHeld_ = true;
        return Status::Again;
    }
    const bool refusedAgain = ret == AVERROR(EAGAIN);
    // From here the packet is finished with, whatever the result; the decoder holds its own
    // reference to data it accepted.
    packetHeld_ = false;
    av_packet_unref(packet_);
    if (refusedAgain) {  // with no picture to give either
        failure = "the decoder takes no more packets";
        return Status::Error;
    }
    if (ret < 0) {
        failure = ffmpegErrorText(ret);
        return ret == AVERROR(ENOMEM) ? Status::Error : Status::Damaged;
    }
    return Status::Again;
}

// A file cut short after its index: the index places frames past its end,
// which the demuxer takes for the end of the movie.
bool VideoReader::endsInsideItsVideo(std::string& failure) const {
    if (!file_) return false;
    AVStream* stream = format_->streams[stream_];
    const int entries = avformat_index_get_entries_count(stream);
    int64_t end = 0;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // The largest end is sought because index order need not be file order. An entry at
        // 5,000,000 of 40,000 bytes gives 5,040,000; in a file of 3,000,000 bytes that means a
        // cut.
        if (entry != nullptr) end = std::max(end, entry->pos + entry->size);
    }
    const int64_t size = avio_size(format_->pb);
    // An unknown size proves nothing, and an end equal to the size is a whole file.
    if (size < 0 || end <= size) return false;
    failure = "the file ends at byte " + std::to_string(size) + ", inside its video, which goes on to byte " +
              std::to_string(end);
    return true;
}

bool VideoReader::rewind() {
    FfmpegLogScope scope(log_.get());
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Backward picks a key frame at or before the start, where decoding can begin.
    const int ret = av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD);
    // Also ends the drained state; without it the decoder would go on reporting the end after the
    // seek.
    avcodec_flush_buffers(codec_);
    // A held packet comes from before the seek and must not be decoded after it.
    if (packetHeld_) av_packet_unref(packet_);
    packetHeld_ = false;
    draining_ = false;
    return ret >= 0;
}

// A failed open leaves the context null, hence the empty name.
const char* VideoReader::containerName() const { return format_ != nullptr ? format_->iformat->name : ""; }

double VideoReader::secondsOf(const AVFrame* frame) const {
    // FFmpeg's best estimate comes first, as a frame's own timestamp may be missing. In a time
    // base of 1/24000, 48048 becomes 2.002 seconds; -1 means no time is known.
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) return -1;
    return static_cast<double>(pts) * av_q2d(format_->streams[stream_]->time_base);
}

double VideoReader::durationOf(const AVFrame* frame) const {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    const int64_t duration = frame->duration;
#else
    const int64_t duration = frame->pkt_duration;  // its name before FFmpeg 6
#endif
    // Zero stands for an unknown duration.
    return duration > 0 ? static_cast<double>(duration) * av_q2d(format_->streams[stream_]->time_base) : 0.0;
}

double VideoReader::framesPerSecond() const {
    const AVRational rate = format_->streams[stream_]->avg_frame_rate;
    // Both parts are checked to avoid dividing by zero; 24000/1001 gives about 23.976, and 0 means
    // unknown.
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

int VideoReader::width() const { return codec_->width; }
int VideoReader::height() const { return codec_->height; }

}  // namespace platform
