#pragma once
#include <string>

namespace testsupport {

// Ways a movie file gets damaged.
enum class MovieDamage {
    CutInsideAPacket,    // ends part-way through a video packet a little past the middle
    CutBetweenPackets,   // ends just before a video packet a little past the middle
    MiddlePacketGarbled  // the bytes of the middle video packet overwritten
};

// Copies the movie at `from` to `to` with the damage; false (and a failed
// test) when the movie has too few packets to damage so.
bool writeDamagedCopy(const std::string& from, const std::string& to, MovieDamage damage);

// What the top-level boxes of a fragmented QuickTime file hold.
struct MovieBoxes {
    std::string types;           // "ftyp moov moof mdat moof mdat ..."
    bool endsOnABoxEnd = false;  // the last box ends exactly at the end of the file
    long fragmentSamples = 0;    // the samples that the fragments' track runs declare
};
MovieBoxes readMovieBoxes(const std::string& path);

}  // namespace testsupport
