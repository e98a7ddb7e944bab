#include "platform/media/movie_encoder.h"

#include "platform/media/ffmpeg_error.h"
#include "platform/media/ffmpeg_log.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace platform {
namespace {
// The rate the encoder is told; the bit rate is scaled so that each frame gets
// the bits of its real share of a second of movie.
constexpr int nominalRate = 24;

int64_t encoderBitRate(int64_t averageBitRate, double secondsPerFrame) {
    const double rate = static_cast<double>(averageBitRate) * secondsPerFrame * nominalRate;
    return static_cast<int64_t>(std::clamp(rate, 1000.0, 2.0e9));
}

// A live source must not wait: above 640x480 only the fastest preset keeps up
// with 24 frames a second with a margin (slice threads scale poorly); small
// frames and sources that can wait get the better one.
const char* encoderPreset(const MovieEncoderSettings& settings) {
    const int64_t pixels = static_cast<int64_t>(settings.width) * settings.height;
    return settings.realTime && pixels > 640 * 480 ? "ultrafast" : "veryfast";
}

void setBitRate(AVCodecContext* codec, int64_t bitRate) {
    codec->bit_rate = bitRate;
    // The encoder can change its rate mid-stream only under a buffer model.
    codec->rc_max_rate = bitRate * 2;
    codec->rc_buffer_size = static_cast<int>(std::min<int64_t>(bitRate * 2, INT32_MAX));
}
}  // namespace

MovieEncoder::~MovieEncoder() { abandon(); }

bool MovieEncoder::fail(const std::string& what, int code, std::string* error) {
    if (error) {
        const std::string& io = output_.writeError();
        *error = what + ": " + (io.empty() ? ffmpegErrorText(code) : io);
    }
    return false;
}

bool MovieEncoder::openFile(const std::string& path, std::string* error) {
    routeFfmpegLog();
    if (!output_.open(path, error)) return false;
    const int result = avformat_alloc_output_context2(&format_, nullptr, "mov", nullptr);
    if (result < 0 || format_ == nullptr) return fail("cannot make a QuickTime movie", result, error);
    format_->pb = output_.context();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

bool MovieEncoder::start(const MovieEncoderSettings& settings, std::string* error) {
    if (format_ == nullptr || headerWritten_) {
        if (error) *error = "the movie file is not open";
        return false;
    }
    settings_ = settings;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) {
        if (error) *error = "the H.264 encoder (libx264) is missing";
        return false;
    }
    codec_ = avcodec_alloc_context3(h264);
    packet_ = av_packet_alloc();
    held_ = av_packet_alloc();
    if (codec_ == nullptr || packet_ == nullptr || held_ == nullptr) return fail("out of memory", AVERROR(ENOMEM), error);
    codec_->width = settings.width;
    codec_->height = settings.height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = AVRational{1, nominalRate};
    codec_->framerate = AVRational{nominalRate, 1};
    setBitRate(codec_, settings.averageBitRate);
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->thread_count = 0;
    // Keyframes are forced by movie time (encode); this only bounds the rest.
    codec_->gop_size = 600;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Zero latency: every frame leaves the encoder as it goes in (no
    // look-ahead, no B-frames), so nothing appended waits inside the encoder
    // for later frames, which may come minutes apart.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", encoderPreset(settings), 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    int result = avcodec_open2(codec_, h264, &options);
    av_dict_free(&options);
    if (result < 0) return fail("cannot start the H.264 encoder", result, error);

    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) return fail("out of memory", AVERROR(ENOMEM), error);
    stream_->time_base = AVRational{1, settings.timescale};
    result = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (result < 0) return fail("cannot describe the video track", result, error);

    // Fragments that we flush ourselves, behind a movie header that needs no
    // rewriting: the file is readable up to the last flushed fragment.
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "empty_moov+frag_custom", 0);
    result = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (result < 0) return fail("cannot write the movie header", result, error);
    headerWritten_ = true;
    return flushFragment(error);
}

bool MovieEncoder::encode(AVFrame* frame, std::string* error) {
    if (!headerWritten_) {
        if (error) *error = "the movie was not started";
        return false;
    }
    // A keyframe at least once a second of movie, so that playback can seek:
    // this frame is one when waiting for the next would pass the second.
    // Steps may be a tick longer than the last one (times are truncated).
    const int64_t step = framesSent_ > 0 ? frame->pts - previousTicks_ : 0;
    if (step > 0) {
        lastInterval_ = step;
        if (shortestInterval_ == 0 || step < shortestInterval_) shortestInterval_ = step;
    }
    const bool key = lastKeyframePts_ == INT64_MIN || frame->pts - lastKeyframePts_ + step + 1 > settings_.timescale;
    previousTicks_ = frame->pts;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    followFrameRate(frame->pts);
    pendingTicks_.push_back(frame->pts);
    frame->pts = framesSent_++;
    const int result = avcodec_send_frame(codec_, frame);
    if (result < 0) return fail("cannot encode a frame", result, error);
    return drainPackets(error);
}

void MovieEncoder::followFrameRate(int64_t ticks) {
    if (framesSent_ == 0) firstTicks_ = ticks;
    if (framesSent_ == 0) return;
    const double secondsPerFrame =
        static_cast<double>(ticks - firstTicks_) / static_cast<double>(framesSent_) / settings_.timescale;
    const int64_t wanted = encoderBitRate(settings_.averageBitRate, secondsPerFrame);
    if (std::abs(static_cast<double>(wanted - codec_->bit_rate)) > 0.02 * static_cast<double>(codec_->bit_rate)) {
        setBitRate(codec_, wanted);
    }
}

bool MovieEncoder::drainPackets(std::string* error) {
    for (;;) {
        const int result = avcodec_receive_packet(codec_, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return fail("cannot encode a frame", result, error);
        if (pendingTicks_.empty()) return fail("cannot encode a frame", AVERROR_BUG, error);
        packet_->pts = packet_->dts = pendingTicks_.front();
        pendingTicks_.pop_front();
        if (packet_->flags & AV_PKT_FLAG_KEY) lastKeyframePts_ = packet_->pts;
        if (holding_ && !writeHeld(packet_->pts - held_->pts, error)) return false;
        av_packet_move_ref(held_, packet_);
        holding_ = true;
    }
}

bool MovieEncoder::writeHeld(int64_t duration, std::string* error) {
    holding_ = false;
    held_->duration = duration > 0 ? duration : 1;
    held_->stream_index = stream_->index;
    av_packet_rescale_ts(held_, AVRational{1, settings_.timescale}, stream_->time_base);
    const int result = av_write_frame(format_, held_);
    av_packet_unref(held_);
    if (result < 0) return fail("cannot write a frame", result, error);
    return true;
}

bool MovieEncoder::flushFragment(std::string* error) {
    if (!headerWritten_) return false;
    // The newest frame's successor is not known yet, so neither is its
    // duration. The next fragment is marked to start at its own first frame's
    // time; the muxer honours that only when the guess does not reach past
    // it, so the guess stays just under the shortest step seen so far.
    const bool guessed = holding_;
    if (holding_ && !writeHeld(std::max<int64_t>(1, shortestInterval_ - 1), error)) return false;
    if (guessed) {
        const int result = av_opt_set(format_->priv_data, "movflags", "+frag_discont", 0);
        if (result < 0) return fail("cannot write a fragment", result, error);
    }
    const int result = av_write_frame(format_, nullptr);
    if (result < 0) return fail("cannot write a fragment", result, error);
    return output_.sync(error);
}

int64_t MovieEncoder::typicalDuration() const {
    return lastInterval_ > 0 ? lastInterval_ : std::max<int64_t>(1, settings_.timescale / nominalRate);
}

bool MovieEncoder::finish(std::string* error) {
    if (!headerWritten_) {
        if (error) *error = "the movie was not started";
        abandon();
        return false;
    }
    const int drained = avcodec_send_frame(codec_, nullptr);
    bool ok = drained >= 0 || fail("cannot finish encoding", drained, error);
    ok = ok && drainPackets(error);
    // The last frame lasts as long as the one before it.
    if (ok && holding_) ok = writeHeld(typicalDuration(), error);
    if (ok) {
        const int result = av_write_trailer(format_);
        if (result < 0) ok = fail("cannot complete the movie", result, error);
    }
    ok = ok && output_.sync(error);
    headerWritten_ = false;
    abandon();
    return ok;
}

void MovieEncoder::abandon() {
    if (format_ != nullptr) {
        avformat_free_context(format_);
        format_ = nullptr;
        stream_ = nullptr;
    }
    avcodec_free_context(&codec_);
    av_packet_free(&packet_);
    av_packet_free(&held_);
    holding_ = false;
    headerWritten_ = false;
    output_.close();
}

}  // namespace platform
