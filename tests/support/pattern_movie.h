#pragma once
#include <string>

namespace testsupport {

// How a pattern movie is stored.
struct PatternMovieFormat {
    const char* container = "mp4";  // an FFmpeg muxer name: "mp4", "avi", "matroska"...
    bool indexAtFront = false;      // MP4 only: the index before the pictures, as for streaming
};

// A 160x120 MPEG-4 movie made with the FFmpeg libraries, so the tests need
// no tool: red left half, blue right half, a green band along the top
// eighth, a keyframe every third picture. False when FFmpeg refuses.
bool writePatternMovie(const std::string& path, int frames, int fps, PatternMovieFormat format = {});

}  // namespace testsupport
