#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// What libavformat finds in a movie file, read packet by packet.
struct MovieFileContents {
    bool opened = false;
    std::string formatName;      // the demuxer's names, "mov,mp4,m4a,3gp,3g2,mj2" for QuickTime
    int streamCount = 0;
    int videoStreamCount = 0;
    std::string codecName;       // of the first video stream
    int width = 0;
    int height = 0;
    std::vector<int64_t> ptsMilliseconds;  // of the video packets, in presentation order
    std::vector<bool> keyframes;           // by packet, in file order
    std::vector<int64_t> packetPositions;  // byte offsets of the video packets, in file order
    std::vector<int> packetSizes;
    int64_t videoBytes = 0;
    int readErrors = 0;  // packets that the demuxer could not read whole
};

MovieFileContents readMovieFile(const std::string& path);

// Decodes the video frames into BGRA rows of width × 4 bytes, in presentation
// order; at most `maxFrames`. Through the player's decoder, which stops at
// the first damage; `error` then says what it was (empty when none).
std::vector<std::vector<uint8_t>> decodeMovieFramesBgra(const std::string& path, int maxFrames = 1 << 20,
                                                        std::string* error = nullptr);

}  // namespace testsupport
