/*
 * Wraps FFmpeg's demuxer and decoder so that a caller can pull decoded pictures one by one. open()
 * must succeed before pictures or stream facts are asked for, since the other methods use format_,
 * codec_ and stream_ without checking them. read() moves compressed packets from format_ through
 * packet_ into codec_ until a picture comes out, and draining_ remembers between calls that the
 * input has ended. rewind() clears that state so that reading can begin again.
 */
#include "platform/capture/ffmpeg_video_reader.h"

extern "C" {
#include <libavutil/error.h>
}

namespace platform {

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

VideoReader::VideoReader() : packet_(av_packet_alloc()) {}

// These FFmpeg calls accept null pointers, so a reader that was never opened, or whose open()
// failed half-way, is freed in the same way.
VideoReader::~VideoReader() {
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

// FFmpeg calls this while it waits on input; returning 1 makes the blocked call give up with an
// error.
int VideoReader::interrupted(void* opaque) {
    const auto* reader = static_cast<const VideoReader*>(opaque);
    return reader->stop_ != nullptr && reader->stop_->load() ? 1 : 0;
}

bool VideoReader::open(const std::string& url, const AVInputFormat* format, AVDictionary** options,
                       const std::atomic<bool>* stop, std::string& failure, bool device) {
    stop_ = stop;
    format_ = avformat_alloc_context();
    if (format_ == nullptr || packet_ == nullptr) {
        failure = "out of memory";
        return false;
    }
    format_->interrupt_callback.callback = &VideoReader::interrupted;
    format_->interrupt_callback.opaque = this;
    if (device) format_->flags |= AVFMT_FLAG_NONBLOCK;
    int ret = avformat_open_input(&format_, url.c_str(), format, options);
    if (ret < 0) {  // the context is freed by the failed open
        failure = ffmpegErrorText(ret);
        return false;
    }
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
    ret = avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    if (ret >= 0) {
        codec_->thread_count = 1;  // one picture at a time keeps up with 24 fps and keeps the decoder simple
        ret = avcodec_open2(codec_, decoder, nullptr);
    }
    if (ret < 0) {
        failure = ffmpegErrorText(ret);
        return false;
    }
    return true;
}

VideoReader::Status VideoReader::read(AVFrame* frame, std::string& failure) {
    // Counted anew in each call: the 51st packet the decoder refuses before a picture comes out
    // ends the read.
    int badPackets = 0;
    for (;;) {
        int ret = avcodec_receive_frame(codec_, frame);
        if (ret == 0) return Status::Frame;
        if (ret == AVERROR_EOF) return Status::End;
        if (ret != AVERROR(EAGAIN)) {
            failure = ffmpegErrorText(ret);
            return Status::Error;
        }
        // After the end of the input there is nothing left to feed, so a decoder asking for more
        // has finished.
        if (draining_) return Status::End;
        ret = av_read_frame(format_, packet_);
        if (ret == AVERROR(EAGAIN)) return Status::Again;
        if (ret == AVERROR_EOF) {
            draining_ = true;
            // The null packet tells the decoder to release the pictures it still holds back, which
            // the loop then collects until AVERROR_EOF. Without it the last pictures of a file
            // could be lost.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (ret < 0) {
            failure = ffmpegErrorText(ret);
            return Status::Error;
        }
        if (packet_->stream_index == stream_) {
            ret = avcodec_send_packet(codec_, packet_);
            // A damaged picture is skipped; a stream of nothing but damage is an error.
            if (ret < 0 && ret != AVERROR(EAGAIN) && ++badPackets > 50) {
                av_packet_unref(packet_);
                failure = ffmpegErrorText(ret);
                return Status::Error;
            }
        }
        av_packet_unref(packet_);
    }
}

bool VideoReader::rewind() {
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int ret = av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD);
    // A drained decoder keeps answering AVERROR_EOF until it is flushed, and pictures buffered
    // before the seek must not come out after it.
    avcodec_flush_buffers(codec_);
    draining_ = false;
    return ret >= 0;
}

double VideoReader::secondsOf(const AVFrame* frame) const {
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) return -1;
    // Timestamps count in units of the stream's time base: with 1/90000, a pts of 180000 is 2
    // seconds.
    return static_cast<double>(pts) * av_q2d(format_->streams[stream_]->time_base);
}

double VideoReader::framesPerSecond() const {
    const AVRational rate = format_->streams[stream_]->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

int VideoReader::width() const { return codec_->width; }
int VideoReader::height() const { return codec_->height; }

}  // namespace platform
