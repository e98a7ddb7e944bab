/*
 * Inspects a movie file in two ways. readMovieFile walks the container's packets with libavformat,
 * without decoding, and collects stream facts, times, sizes and a count of errors.
 * decodeMovieFramesBgra runs the pictures through the platform's decoder and copies them out as
 * tightly packed rows. Trouble shows in the results: opened stays false, readErrors rises, or the
 * error text is filled.
 */
#include "movie_file_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/media/movie_frame_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace testsupport {

MovieFileContents readMovieFile(const std::string& path) {
    MovieFileContents contents;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return contents;
    contents.opened = true;
    contents.formatName = format->iformat->name;
    // Counted but not fatal: the walk goes on with the streams known so far.
    if (avformat_find_stream_info(format, nullptr) < 0) contents.readErrors++;
    contents.streamCount = static_cast<int>(format->nb_streams);
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Each video stream is counted, but only the first one supplies the codec, the size and
        // the index that the packet loop follows.
        if (contents.videoStreamCount++ == 0) {
            video = static_cast<int>(i);
            contents.codecName = avcodec_get_name(p->codec_id);
            contents.width = p->width;
            contents.height = p->height;
        }
    }
    AVPacket* packet = av_packet_alloc();
    // Without a video stream the loop is skipped and the packet lists stay empty.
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
            // Converts stream ticks to milliseconds, rounding to the nearest: with a time base of
            // 1/600, tick 25 (41.67 ms) becomes 42.
            contents.ptsMilliseconds.push_back(av_rescale_q(packet->pts, base, AVRational{1, 1000}));
            contents.keyframes.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            contents.packetPositions.push_back(packet->pos);
            contents.packetSizes.push_back(packet->size);
            contents.videoBytes += packet->size;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Packets come in decoding order, which B-frames make different from presentation order. Only
    // the times are sorted, so entry i here need not belong to entry i of keyframes,
    // packetPositions or packetSizes.
    std::sort(contents.ptsMilliseconds.begin(), contents.ptsMilliseconds.end());
    avformat_close_input(&format);
    return contents;
}

std::vector<std::vector<uint8_t>> decodeMovieFramesBgra(const std::string& path, int maxFrames, std::string* error) {
    std::vector<std::vector<uint8_t>> frames;
    std::string why;
    platform::MovieFrameDecoder decoder;
    if (!decoder.open(path, &why)) {
        if (error) *error = why;
        return frames;
    }
    while (static_cast<int>(frames.size()) < maxFrames) {
        const std::optional<platform::DecodedFrame> frame = decoder.next(why);
        if (!frame) break;
        const QImage& image = frame->image;
        // Sized without row padding and filled row by row, because the image's own stride may be
        // longer than width * 4.
        std::vector<uint8_t> bgra(static_cast<size_t>(image.width()) * image.height() * 4);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(bgra.data() + static_cast<size_t>(y) * image.width() * 4, image.constScanLine(y),
                        static_cast<size_t>(image.width()) * 4);
        frames.push_back(std::move(bgra));
    }
    if (error) *error = why;
    return frames;
}

}  // namespace testsupport
