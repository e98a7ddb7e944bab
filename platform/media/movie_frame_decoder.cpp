#include "platform/media/movie_frame_decoder.h"

#include "platform/media/ffmpeg_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform {

MovieFrameDecoder::MovieFrameDecoder() : packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

MovieFrameDecoder::~MovieFrameDecoder() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

bool MovieFrameDecoder::open(const std::string& path, std::string* error) {
    quietFfmpegLog();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (packet_ == nullptr || frame_ == nullptr) return fail("out of memory");
    int result = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    if (result < 0) return fail("cannot open " + path + ": " + ffmpegErrorText(result));
    result = avformat_find_stream_info(format_, nullptr);
    if (result < 0) return fail("cannot read " + path + ": " + ffmpegErrorText(result));
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) return fail(path + " has no video track");
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr) return fail("out of memory");
    avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    codec_->thread_count = 0;
    result = avcodec_open2(codec_, decoder, nullptr);
    if (result < 0) return fail("cannot decode " + path + ": " + ffmpegErrorText(result));
    return true;
}

std::optional<DecodedFrame> MovieFrameDecoder::take() {
    const AVRational base = format_->streams[stream_]->time_base;
    const int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
    DecodedFrame out;
    out.seconds = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(base);
    out.duration = static_cast<double>(frame_->pkt_duration) * av_q2d(base);
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                   frame_->width, frame_->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
    out.image = QImage(frame_->width, frame_->height, QImage::Format_RGB32);
    if (scaler_ == nullptr || out.image.isNull()) return std::nullopt;
    uint8_t* rows[4] = {out.image.bits(), nullptr, nullptr, nullptr};
    const int stride[4] = {static_cast<int>(out.image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, rows, stride);
    av_frame_unref(frame_);
    return out;
}

std::optional<DecodedFrame> MovieFrameDecoder::next() {
    if (codec_ == nullptr) return std::nullopt;
    for (;;) {
        const int result = avcodec_receive_frame(codec_, frame_);
        if (result >= 0) return take();
        if (result != AVERROR(EAGAIN) || draining_) return std::nullopt;
        if (av_read_frame(format_, packet_) < 0) {
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
}

bool MovieFrameDecoder::rewind() {
    if (codec_ == nullptr) return false;
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec_);
    draining_ = false;
    return true;
}

}  // namespace platform
