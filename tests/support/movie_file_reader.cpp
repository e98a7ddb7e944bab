#include "movie_file_reader.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace testsupport {

MovieFileContents readMovieFile(const std::string& path) {
    MovieFileContents contents;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return contents;
    contents.opened = true;
    contents.formatName = format->iformat->name;
    if (avformat_find_stream_info(format, nullptr) < 0) contents.readErrors++;
    contents.streamCount = static_cast<int>(format->nb_streams);
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (contents.videoStreamCount++ == 0) {
            video = static_cast<int>(i);
            contents.codecName = avcodec_get_name(p->codec_id);
            contents.width = p->width;
            contents.height = p->height;
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (video >= 0) {
        const int result = av_read_frame(format, packet);
        if (result == AVERROR_EOF) break;
        if (result < 0) {
            contents.readErrors++;
            break;
        }
        if (packet->stream_index == video) {
            if (packet->flags & AV_PKT_FLAG_CORRUPT) contents.readErrors++;
            const AVRational base = format->streams[video]->time_base;
            contents.ptsMilliseconds.push_back(av_rescale_q(packet->pts, base, AVRational{1, 1000}));
            contents.keyframes.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            contents.videoBytes += packet->size;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    std::sort(contents.ptsMilliseconds.begin(), contents.ptsMilliseconds.end());
    avformat_close_input(&format);
    return contents;
}

std::vector<std::vector<uint8_t>> decodeMovieFramesBgra(const std::string& path, int maxFrames) {
    std::vector<std::vector<uint8_t>> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
        avformat_close_input(&format);
        return frames;
    }
    const AVCodecParameters* p = format->streams[video]->codecpar;
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
    avcodec_parameters_to_context(codec, p);
    avcodec_open2(codec, codec->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    auto take = [&] {
        while (static_cast<int>(frames.size()) < maxFrames && avcodec_receive_frame(codec, frame) >= 0) {
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
            std::vector<uint8_t> bgra(static_cast<size_t>(frame->width) * frame->height * 4);
            uint8_t* out[4] = {bgra.data(), nullptr, nullptr, nullptr};
            const int stride[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, out, stride);
            frames.push_back(std::move(bgra));
        }
    };
    while (static_cast<int>(frames.size()) < maxFrames && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(codec, nullptr);
    take();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

}  // namespace testsupport
