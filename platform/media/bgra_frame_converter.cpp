/*
 * Turns BGRA pixel buffers of one fixed size into new YUV 4:2:0 frames with a scaler set up once
 * and reused. A failed setup leaves the scaler null, and each conversion then returns null.
 */
#include "platform/media/bgra_frame_converter.h"

#include "platform/media/pixel_buffer.h"

#include <cstddef>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace platform {

BgraFrameConverter::BgraFrameConverter(int width, int height) : width_(width), height_(height) {
    scaler_ = sws_alloc_context();
    if (scaler_ == nullptr) return;
    // The context is filled in through options because the thread count has to be set before
    // sws_init_context. Source and destination sizes match, so only the pixel format changes.
    av_opt_set_int(scaler_, "srcw", width, 0);
    av_opt_set_int(scaler_, "srch", height, 0);
    av_opt_set_int(scaler_, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(scaler_, "dstw", width, 0);
    av_opt_set_int(scaler_, "dsth", height, 0);
    av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(scaler_, "sws_flags", SWS_BILINEAR, 0);
    // The caller waits for the conversion: spread it over the cores.
    av_opt_set_int(scaler_, "threads", 0, 0);
    if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
    }
}

BgraFrameConverter::~BgraFrameConverter() { sws_freeContext(scaler_); }

AVFrame* BgraFrameConverter::convert(const PixelBuffer& buffer) {
    if (scaler_ == nullptr || buffer.width() != width_ || buffer.height() != height_ ||
        buffer.pixelFormat() != PixelFormatBGRA) {
        return nullptr;
    }
    AVFrame* out = av_frame_alloc();
    if (out == nullptr) return nullptr;
    out->format = AV_PIX_FMT_YUV420P;
    out->width = width_;
    out->height = height_;
    out->color_range = AVCOL_RANGE_MPEG;
    out->colorspace = AVCOL_SPC_SMPTE170M;
    if (av_frame_get_buffer(out, 0) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    // The source frame borrows the caller's bytes (a reference-counted view
    // whose free does nothing), so the scaler's threads read them in place.
    AVFrame* in = av_frame_alloc();
    // Covers whole rows, with any padding at their ends.
    const std::size_t size = buffer.bytesPerRow() * static_cast<std::size_t>(height_);
    AVBufferRef* view = in ? av_buffer_create(const_cast<uint8_t*>(buffer.baseAddress()), size,
                                              [](void*, uint8_t*) noexcept {}, nullptr, AV_BUFFER_FLAG_READONLY)
                           : nullptr;
    bool done = false;
    if (view != nullptr) {
        // From here the frame owns the view, and freeing the frame releases it. The pixels stay
        // the caller's and must remain valid until sws_scale_frame returns.
        in->buf[0] = view;
        in->data[0] = const_cast<uint8_t*>(buffer.baseAddress());
        in->linesize[0] = static_cast<int>(buffer.bytesPerRow());
        in->width = width_;
        in->height = height_;
        in->format = AV_PIX_FMT_BGRA;
        done = sws_scale_frame(scaler_, out, in) >= 0;
    }
    // Both calls accept a null frame. av_frame_free also clears the pointer, so a failed
    // conversion returns null and not a freed frame.
    av_frame_free(&in);
    if (!done) av_frame_free(&out);
    return out;
}

}  // namespace platform
