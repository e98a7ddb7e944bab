#include "platform/media/movie_probe.h"

#include "platform/media/ffmpeg_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform {
namespace {

struct Probe {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Probe() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

bool fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

}  // namespace

bool isPlayableMovie(const std::string& path, std::string* reason) {
    quietFfmpegLog();
    Probe probe;
    if (probe.packet == nullptr || probe.frame == nullptr) return fail(reason, "out of memory");
    int result = avformat_open_input(&probe.format, path.c_str(), nullptr, nullptr);
    if (result < 0) return fail(reason, ffmpegErrorText(result));
    result = avformat_find_stream_info(probe.format, nullptr);
    if (result < 0) return fail(reason, ffmpegErrorText(result));
    const AVCodec* decoder = nullptr;
    const int video = av_find_best_stream(probe.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video < 0 || decoder == nullptr) return fail(reason, "it has no video track");
    probe.codec = avcodec_alloc_context3(decoder);
    if (probe.codec == nullptr) return fail(reason, "out of memory");
    avcodec_parameters_to_context(probe.codec, probe.format->streams[video]->codecpar);
    result = avcodec_open2(probe.codec, decoder, nullptr);
    if (result < 0) return fail(reason, ffmpegErrorText(result));
    bool draining = false;
    for (;;) {
        result = avcodec_receive_frame(probe.codec, probe.frame);
        if (result >= 0) return true;
        if (result != AVERROR(EAGAIN) || draining) return fail(reason, "no frame of it decodes");
        result = av_read_frame(probe.format, probe.packet);
        if (result < 0) {
            draining = true;
            avcodec_send_packet(probe.codec, nullptr);
            continue;
        }
        if (probe.packet->stream_index == video) avcodec_send_packet(probe.codec, probe.packet);
        av_packet_unref(probe.packet);
    }
}

}  // namespace platform
