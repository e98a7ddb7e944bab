/*
 * Places damage by the packet positions and sizes that readMovieFile reports, applying it to the
 * bytes in memory before the copy is written. The box walk looks at raw bytes alone, so it can
 * also describe a file that ends part-way through a box.
 */
#include "support/damaged_movie.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/file_bytes.h"
#include "support/movie_file_reader.h"

namespace testsupport {

bool writeDamagedCopy(const std::string& from, const std::string& to, MovieDamage damage) {
    const MovieFileContents contents = readMovieFile(from);
    const std::size_t packets = contents.packetPositions.size();
    EXPECT_GE(packets, 6u) << from;
    if (packets < 6) return false;
    // Six packets, the fewest accepted, give index 4 of 0 to 5, so there is a packet on either
    // side of it.
    const std::size_t middle = packets / 2 + 1;
    const auto at = static_cast<std::size_t>(contents.packetPositions[middle]);
    const auto size = static_cast<std::size_t>(contents.packetSizes[middle]);
    std::string bytes = readFileBytes(from);
    switch (damage) {
        case MovieDamage::CutInsideAPacket: bytes.resize(at + size / 2); break;
        case MovieDamage::CutBetweenPackets: bytes.resize(at); break;
        case MovieDamage::MiddlePacketGarbled:
            // The file keeps its length, so later positions still hold; the bytes run 11, 48, 85
            // and wrap at 256.
            for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(i * 37 + 11);
            break;
    }
    writeFileBytes(to, bytes);
    return true;
}

namespace {

uint32_t be32(const std::string& bytes, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

// Calls `each(type, start of content, end)` for the boxes in [from, to);
// false when a box reaches past `to`.
template <typename Each>
bool forEachBox(const std::string& bytes, std::size_t from, std::size_t to, Each&& each) {
    while (from + 8 <= to) {
        uint64_t size = be32(bytes, from);
        std::size_t header = 8;
        // Size 1 means a 64-bit size follows the type; without room for it, size stays 1 and is
        // refused below.
        if (size == 1 && from + 16 <= to) {
            size = static_cast<uint64_t>(be32(bytes, from + 8)) << 32 | be32(bytes, from + 12);
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        // Boxes already passed to `each` stay reported when a later one is refused.
        if (size < header || from + size > to) return false;
        each(bytes.substr(from + 4, 4), from + header, static_cast<std::size_t>(from + size));
        from += static_cast<std::size_t>(size);
    }
    // One to seven leftover bytes are too few for a header and give false.
    return from == to;
}

}  // namespace

MovieBoxes readMovieBoxes(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    MovieBoxes boxes;
    boxes.endsOnABoxEnd = forEachBox(bytes, 0, bytes.size(), [&](const std::string& type, std::size_t begin,
                                                                   std::size_t end) {
        boxes.types += (boxes.types.empty() ? "" : " ") + type;
        if (type != "moof") return;
        forEachBox(bytes, begin, end, [&](const std::string& inner, std::size_t b, std::size_t e) {
            if (inner != "traf") return;
            forEachBox(bytes, b, e, [&](const std::string& run, std::size_t rb, std::size_t re) {
                // The sample count follows four bytes of version and flags.
                if (run == "trun" && rb + 8 <= re) boxes.fragmentSamples += be32(bytes, rb + 4);
            });
        });
    });
    return boxes;
}

}  // namespace testsupport
