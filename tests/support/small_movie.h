#pragma once
#include <string>

namespace testsupport {

// Writes a playable 64x48 QuickTime movie of `frames` frames, 41 ms apart and
// each a little brighter, through the project's own movie writer. Fails the
// calling test when the writer refuses.
void writeSmallMovie(const std::string& path, int frames = 3);

}  // namespace testsupport
