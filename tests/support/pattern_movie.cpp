/*
 * Draws a fixed colour pattern, encodes it as MPEG-4 and muxes it into the requested container.
 * Once the output context exists, a single flag, ok, carries success through: after a failure the
 * later encoding and writing steps are skipped, but the cleanup at the end still runs. FFmpeg
 * dictates the order: open the codec, copy its parameters, write the header, send frames, flush,
 * write the trailer.
 */
#include "support/pattern_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace testsupport {

bool writePatternMovie(const std::string& path, int frames, int fps, PatternMovieFormat format) {
    constexpr int w = 160, h = 120;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, format.container, path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    // One tick per picture, so a frame's pts is simply its index: at 24 fps, picture 12 is shown
    // at 0.5 s.
    enc->time_base = {1, fps};
    enc->framerate = {fps, 1};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = 3;
    // Fixed quality instead of a bit rate. global_quality is in lambda units, so quantiser 2 is
    // scaled by FF_QP2LAMBDA.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 2;
    // Such containers keep the codec's setup data in their header. The encoder must know this
    // before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (format.indexAtFront) av_dict_set(&options, "movflags", "faststart", 0);
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    // Only a request: avformat_write_header may choose another time base, which is why drain
    // rescales every packet.
    stream->time_base = enc->time_base;
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, &options) >= 0;
    av_dict_free(&options);
    AVFrame* frame = av_frame_alloc();
    frame->format = enc->pix_fmt;
    frame->width = w;
    frame->height = h;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket* packet = av_packet_alloc();
    // Writes out whatever packets are ready, be it none or several. Receiving fails both when the
    // encoder wants more input and when it is finished, so the same loop serves the final flush.
    const auto drain = [&] {
        while (ok && avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
    };
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture; this gives the frame a
        // buffer of its own before it is drawn over.
        ok = av_frame_make_writable(frame) >= 0;
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // For 160x120 the band covers rows 0 to 14 and the left half columns 0 to 79.
                const bool band = y < h / 8, left = x < w / 2;
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(band ? 145 : left ? 81 : 41);
                // In 4:2:0 one chroma sample serves a 2x2 block, so those planes are 80x60 and are
                // written at even positions only.
                if (x % 2 == 0 && y % 2 == 0) {
                    frame->data[1][y / 2 * frame->linesize[1] + x / 2] = static_cast<uint8_t>(band ? 54 : left ? 90 : 240);
                    frame->data[2][y / 2 * frame->linesize[2] + x / 2] = static_cast<uint8_t>(band ? 34 : left ? 240 : 110);
                }
            }
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    // A null frame tells the encoder that no more input comes, which releases the packets it was
    // holding back.
    if (ok) avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace testsupport
