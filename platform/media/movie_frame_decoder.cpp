/*
 * Turns a movie file into QImages, one per call: next has reader_ decode into the single reused
 * frame_, and take converts that picture and adds its time and duration. open must succeed before
 * next or rewind can work. A missing result means either the end or a failure, and the error text
 * tells them apart.
 */
#include "platform/media/movie_frame_decoder.h"

#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

namespace platform {

MovieFrameDecoder::MovieFrameDecoder() : frame_(av_frame_alloc()) {}

MovieFrameDecoder::~MovieFrameDecoder() { sws_freeContext(scaler_); }

bool MovieFrameDecoder::open(const std::string& path, std::string* error) {
    std::string why;
    open_ = frame_ != nullptr && reader_.openFile(path, why);
    if (!open_ && error) *error = frame_ ? "cannot play " + path + ": " + why : "out of memory";
    return open_;
}

std::optional<DecodedFrame> MovieFrameDecoder::take(std::string& error) {
    DecodedFrame out;
    // An unknown time comes as -1 and is shown as 0.
    out.seconds = std::max(0.0, reader_.secondsOf(frame_.get()));
    out.duration = reader_.durationOf(frame_.get());
    // The scaler is reused while size and pixel format stay the same and rebuilt when the movie
    // changes them midway.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                   frame_->width, frame_->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
    out.image = QImage(frame_->width, frame_->height, QImage::Format_RGB32);
    bool converted = scaler_ != nullptr && !out.image.isNull();
    if (converted) {
        uint8_t* rows[4] = {out.image.bits(), nullptr, nullptr, nullptr};
        const int stride[4] = {static_cast<int>(out.image.bytesPerLine()), 0, 0, 0};
        converted = sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, rows, stride) > 0;
    }
    // Released only now, since the times, the size and the pixels above are all read from it.
    av_frame_unref(frame_.get());
    if (!converted) {
        error = "a frame of the movie cannot be converted for showing";
        return std::nullopt;
    }
    return out;
}

std::optional<DecodedFrame> MovieFrameDecoder::next(std::string& error) {
    // Text left from an earlier call would make a normal end look like a failure.
    error.clear();
    if (!open_) {
        error = "the movie is not open";
        return std::nullopt;
    }
    for (;;) {
        switch (reader_.read(frame_.get(), error)) {
            case VideoReader::Status::Frame: return take(error);
            case VideoReader::Status::Again: continue;
            case VideoReader::Status::End: return std::nullopt;
            // The reader could go on after damage, but playing stops here at the first lost
            // picture.
            case VideoReader::Status::Damaged:
            case VideoReader::Status::Error:
                error = "the movie is damaged: " + error;
                return std::nullopt;
        }
    }
}

bool MovieFrameDecoder::rewind() { return open_ && reader_.rewind(); }

}  // namespace platform
