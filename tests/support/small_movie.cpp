/*
 * Encodes a few flat pictures into a QuickTime file by taking the writer through its whole life:
 * add the input, start, open the session at 0, append, finish. A failed ASSERT_TRUE returns from
 * this function only; the calling test is marked failed but runs on.
 */
#include "support/small_movie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/media/asset_writer.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_adaptor.h"

namespace testsupport {

void writeSmallMovie(const std::string& path, int frames) {
    auto writer = platform::AssetWriter::create(path, platform::FileTypeQuickTimeMovie);
    platform::VideoOutputSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.averageBitRate = 500000.0;
    auto input = platform::AssetWriterInput::create(platform::MediaTypeVideo, settings);
    auto adaptor = platform::PixelBufferAdaptor::create(input, platform::PixelFormatBGRA);
    ASSERT_TRUE(writer && writer->addInput(input) && writer->startWriting());
    writer->startSessionAtSourceTime(platform::MediaTime(0, 1000));
    for (int i = 0; i < frames; ++i) {
        // One value fills all four channels: 0, 60 and 120 for the default three frames. The cast
        // keeps the low byte, so brightness climbs up to frame 4 (240).
        std::vector<std::uint8_t> bgra(64 * 48 * 4, static_cast<std::uint8_t>(60 * i));
        auto buffer = platform::PixelBuffer::createWithBytes(64, 48, platform::PixelFormatBGRA, bgra.data(), 64 * 4);
        // Times are in milliseconds, a timescale of 1000: 0, 41, 82.
        ASSERT_TRUE(adaptor->appendPixelBuffer(*buffer, platform::MediaTime(i * 41, 1000)));
    }
    ASSERT_TRUE(writer->finishWriting());
}

}  // namespace testsupport
