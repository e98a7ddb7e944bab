/*
 * Turns decoded FFmpeg frames into BGRA pictures of a wanted size. Where the pixel format allows
 * it, the frame is first cropped around its middle to the target's shape, so that scaling does not
 * stretch it. The scaler is kept from call to call and changed by each conversion, so one
 * converter must not be used by two threads at once.
 */
#include "platform/capture/ffmpeg_frame_converter.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {

CropRect cropToAspect(int sw, int sh, int tw, int th) {
    CropRect crop{0, 0, sw, sh};
    // Compares sw/sh with tw/th by cross-multiplying, in 64 bits so that large sizes do not
    // overflow. 1366x768 for 640x480 gives 655680 against 491520, so the width becomes 491520 /
    // 480 = 1024.
    const long long wide = static_cast<long long>(sw) * th, tall = static_cast<long long>(tw) * sh;
    if (wide > tall) {  // wider than the target: trim left and right
        crop.width = std::max(1, static_cast<int>(tall / th));
        // Rounded down to a multiple of 4, so that halving or quartering it for chroma planes
        // leaves no remainder: (1366 - 1024) / 2 = 171 becomes 168.
        crop.x = (sw - crop.width) / 2 / 4 * 4;
    } else if (wide < tall) {
        crop.height = std::max(1, static_cast<int>(wide / tw));
        crop.y = (sh - crop.height) / 2 / 4 * 4;
    }
    return crop;
}

FrameConverter::~FrameConverter() { sws_freeContext(scaler_); }

bool FrameConverter::convert(const AVFrame* frame, ImageBuffer& target) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || frame->width <= 0 || frame->height <= 0) return false;
    // Bit-packed and hardware formats are scaled whole; the others are cropped
    // by moving the plane pointers.
    CropRect crop{0, 0, frame->width, frame->height};
    // Paletted frames stay whole too, as their second plane is the palette and must not be offset.
    if (!(desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)))
        crop = cropToAspect(frame->width, frame->height, target.width(), target.height());
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
        int step = 0;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane == p) {
                // Bytes from one sample to the next in this plane. For x = 168 in 4:2:0, chroma
                // starts at sample 84: byte 84 with separate planes, byte 168 where U and V
                // alternate.
                step = desc->comp[c].step;
                break;
            }
        }
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int x = chroma ? crop.x >> desc->log2_chroma_w : crop.x;
        const int y = chroma ? crop.y >> desc->log2_chroma_h : crop.y;
        // The line size can be negative for frames stored bottom up, so the row offset is computed
        // signed.
        planes[p] = frame->data[p] + static_cast<std::ptrdiff_t>(y) * frame->linesize[p] + x * step;
        strides[p] = frame->linesize[p];
    }
    // Returns the same scaler while sizes and format are unchanged, else frees it and makes
    // another, so the old pointer must be replaced by the result.
    scaler_ = sws_getCachedContext(scaler_, crop.width, crop.height, format, target.width(), target.height(),
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    uint8_t* out[4] = {target.mutableBytes(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {target.bytesPerRow(), 0, 0, 0};
    if (sws_scale(scaler_, planes, strides, 0, crop.height, out, outStrides) <= 0) return false;
    if (desc->flags & AV_PIX_FMT_FLAG_ALPHA) {  // camera pictures are opaque
        for (int y = 0; y < target.height(); ++y) {
            uint8_t* row = target.row(y);
            for (int x = 0; x < target.width(); ++x) row[x * 4 + 3] = 255;
        }
    }
    return true;
}

std::shared_ptr<ImageBuffer> FrameConverter::convertIntoPool(AVFrame* frame, ImageBufferPool& pool, int width,
                                                             int height) {
    std::shared_ptr<ImageBuffer> buffer = pool.take(width, height);
    const bool converted = convert(frame, *buffer);
    // Released on success and failure alike, so the caller can decode into the frame again. If an
    // exception skips this, DecodedFrameSource::next releases it.
    av_frame_unref(frame);
    if (!converted) return nullptr;
    return buffer;
}

}  // namespace platform
