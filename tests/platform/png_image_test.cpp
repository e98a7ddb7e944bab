/*
 * Checks a PNG decoder from both sides: images encoded in memory from known samples must decode to
 * the expected bytes, and broken files must be refused without large allocations. Sample data
 * comes from seeded generators, so a test can produce the same bytes again instead of storing
 * them. Global operator new is replaced for the whole program to record the largest request, which
 * the refusal test resets before each decode and reads afterwards. The last test damages valid
 * files at random and checks that whatever still decodes is consistent.
 */
#include "platform/base/png_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "support/png_writer.h"

// The largest single allocation made through operator new, so that a test can
// show that a lying header never gets its pixel buffer.
namespace {
// Atomic because any thread may allocate. Its constant initialisation makes it usable by
// allocations that run before main.
std::atomic<std::size_t> largestAllocation{0};
}

// Default array new also ends up here, while memory taken straight from malloc goes unrecorded.
void* operator new(std::size_t size) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads the current value: if 500 is to replace 100 but another thread has
    // stored 800, the loop ends and 800 stays.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like exhausted memory, so one byte is requested
    // instead.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so both forms of delete, plain and sized, must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using pngwriter::PngFormat;

// The same count and seed give the same bytes on every platform, since the standard fixes the
// output of mt19937.
std::vector<std::uint8_t> sequence(std::size_t count, unsigned seed) {
    std::vector<std::uint8_t> bytes(count);
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The palette stays empty; callers using a palette colour type fill it in themselves.
PngFormat makeFormat(int width, int height, int colorType, int bitDepth, bool interlaced = false) {
    PngFormat s;
    s.width = width;
    s.height = height;
    s.colorType = colorType;
    s.bitDepth = bitDepth;
    s.interlaced = interlaced;
    return s;
}

// One pixel format as stored and as decoded. For rgba16 a pixel takes 8 bytes in the file but 32
// bits decoded, since one byte of each sample is kept.
struct LayoutCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int colorType;
    int bitDepth;
    int fileBytesPerPixel;  // 0: less than a byte (1-bit grey)
    int bitsPerPixel;       // after decoding
};

class PngLayout : public testing::TestWithParam<LayoutCase> {};

// The decoded bytes of an 8-bit file are its own samples, in its own order.
TEST_P(PngLayout, KeepsTheFileLayout) {
    const LayoutCase& c = GetParam();
    const int width = 5, height = 3;
    // The expected pixels are the same both times, because interlacing changes only the order of
    // storage.
    for (bool interlaced : {false, true}) {
        // Five 1-bit pixels round up to (5 + 7) / 8 = 1 byte per row; five rgba16 pixels take 40.
        const std::size_t rowBytes =
            c.fileBytesPerPixel ? static_cast<std::size_t>(width * c.fileBytesPerPixel) : (width + 7) / 8;
        std::vector<std::uint8_t> rows = sequence(rowBytes * height, 7);
        PngFormat s = makeFormat(width, height, c.colorType, c.bitDepth, interlaced);
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
            // All 256 entries exist, so every index byte points at a colour.
            s.palette = sequence(256 * 3, 3);
            for (auto& b : rows) b %= 256;
        }
        if (c.bitDepth == 1) {
            // Five pixels fill the top five bits, and 0xF8 clears the three unused ones.
            for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) rows[y * rowBytes] &= 0xF8;  // pad bits
        }
        const auto file = pngwriter::encodePng(s, rows);
        ASSERT_FALSE(file.empty());
        const auto image = platform::PngImage::fromBytes(file.data(), file.size());
        ASSERT_TRUE(image) << c.name;
        const platform::Bitmap& bitmap = image->bitmap();
        EXPECT_EQ(bitmap.width, width);
        EXPECT_EQ(bitmap.height, height);
        EXPECT_EQ(bitmap.bitsPerPixel, c.bitsPerPixel) << c.name;
        const int bytesPerPixel = c.bitsPerPixel / 8;
        // Decoded rows follow each other without padding.
        EXPECT_EQ(bitmap.bytesPerRow, width * bytesPerPixel);
        ASSERT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(width * height * bytesPerPixel));

        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < bytesPerPixel; ++k) {
                    const std::uint8_t got = bitmap.pixels[static_cast<std::size_t>((y * width + x) * bytesPerPixel + k)];
                    const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * rowBytes;
                    std::uint8_t want = 0;
                    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
                        // Each entry is three bytes, so index 10 reads bytes 30 to 32.
                        want = s.palette[row[x] * 3u + static_cast<unsigned>(k)];
                    } else if (c.bitDepth == 1) {
                        // The leftmost pixel is the highest bit: x = 0 shifts by 7 and x = 4 by 3.
                        // The bit is then spread to 0 or 255.
                        want = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                    } else if (c.bitDepth == 16) {
                        // PNG stores 16-bit samples high byte first. For rgba16 with x = 1 and k =
                        // 2 this reads offset (4 + 2) * 2 = 12.
                        want = row[(x * bytesPerPixel + k) * 2];  // the high byte
                    } else {
                        want = row[x * bytesPerPixel + k];
                    }
                    ASSERT_EQ(got, want) << c.name << (interlaced ? " interlaced" : "") << " at " << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngLayout,
    testing::Values(LayoutCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, 1, 8}, LayoutCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, 2, 8},
                    LayoutCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, 0, 8},
                    LayoutCase{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 16},
                    LayoutCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, 3, 24}, LayoutCase{"rgba8", PNG_COLOR_TYPE_RGBA, 8, 4, 32},
                    LayoutCase{"rgba16", PNG_COLOR_TYPE_RGBA, 16, 8, 32},
                    LayoutCase{"palette8", PNG_COLOR_TYPE_PALETTE, 8, 1, 24}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> smallGrey() {
    return pngwriter::encodeGrey(16, 12, sequence(16 * 12, 11));
}

// A valid file whose header claims another size (the CRC made to match).
std::vector<std::uint8_t> withClaimedSize(std::vector<std::uint8_t> file, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ...
    for (int i = 0; i < 4; ++i) {
        // Highest byte first: 10000 is 0x2710 and is stored as 00 00 27 10.
        file[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        file[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29. Without a matching one the file would be refused for its
    // checksum, not its size.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return file;
}

struct BadCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

TEST(PngImage, RefusesBadData) {
    const auto good = smallGrey();
    // Shows that the undamaged file decodes, so the refusals below come from the changes.
    ASSERT_TRUE(platform::PngImage::fromBytes(good.data(), good.size()));
    auto flippedPixel = good;
    flippedPixel[good.size() - 20] ^= 0x55;  // inside the image data: its CRC fails
    auto noSignature = good;
    noSignature[1] = 'Q';
    // 8001 x 8000 is 64,008,000 pixels, just past the limit, while 65536 x 65536 is 2^32, which
    // wraps to zero in 32-bit arithmetic.
    const BadCase cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
        {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in the pixels", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size()) - 30)},
        {"bad signature", noSignature},
        {"damaged pixel data", flippedPixel},
        {"header claims 100 million pixels", withClaimedSize(good, 10000, 10000)},
        {"header claims just over 64 million pixels", withClaimedSize(good, 8001, 8000)},
        {"header claims 65536 x 65536", withClaimedSize(good, 65536, 65536)},
        {"header claims a zero width", withClaimedSize(good, 0, 12)},
    };
    for (const BadCase& c : cases) {
        largestAllocation = 0;
        EXPECT_FALSE(platform::PngImage::fromBytes(c.bytes.data(), c.bytes.size())) << c.name;
        // The bound is 16 MiB. Even at one byte per pixel, the smallest oversized claim here would
        // need about 64 million bytes.
        EXPECT_LT(largestAllocation.load(), 16u << 20) << c.name << ": no buffer for the claimed size";
    }
    EXPECT_FALSE(platform::PngImage::fromBytes(nullptr, 0));
}

TEST(PngImage, ReadsFilesAndRefusesMissingOnes) {
    const auto folder = std::filesystem::temp_directory_path() / ("png_image_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto good = smallGrey();
    ASSERT_TRUE(pngwriter::writeFile((folder / "good.png").string(), good));
    // Sixty bytes keep the signature and the whole header chunk, 33 bytes together, so the failure
    // comes after a valid header.
    ASSERT_TRUE(pngwriter::writeFile((folder / "cut.png").string(),
                                     std::vector<std::uint8_t>(good.begin(), good.begin() + 60)));

    const auto image = platform::PngImage::fromFile((folder / "good.png").string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmap().width, 16);
    // Generated again with the seed that smallGrey uses.
    EXPECT_EQ(image->bitmap().pixels, sequence(16 * 12, 11));
    EXPECT_FALSE(platform::PngImage::fromFile((folder / "cut.png").string()));
    EXPECT_FALSE(platform::PngImage::fromFile((folder / "absent.png").string()));
    // On Linux a folder can be opened for reading and fails only once it is read.
    EXPECT_FALSE(platform::PngImage::fromFile(folder.string())) << "a folder";
    EXPECT_FALSE(platform::PngImage::fromFile(""));
    std::filesystem::remove_all(folder);
}

// Randomly damaged files either decode to a consistent bitmap or are refused;
// the sanitizer build catches any read or write out of bounds.
TEST(PngImage, SurvivesRandomDamage) {
    std::vector<std::vector<std::uint8_t>> seeds;
    seeds.push_back(smallGrey());
    seeds.push_back(pngwriter::encodePng(makeFormat(9, 7, PNG_COLOR_TYPE_RGBA, 8, true), sequence(9 * 7 * 4, 5)));
    PngFormat palette = makeFormat(8, 8, PNG_COLOR_TYPE_PALETTE, 4);
    // Four-bit indexes need 16 entries of three bytes; a row of eight such pixels packs into four
    // bytes.
    palette.palette = sequence(16 * 3, 9);
    seeds.push_back(pngwriter::encodePng(palette, sequence(4 * 8, 13)));
    seeds.push_back(pngwriter::encodePng(makeFormat(6, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 16), sequence(6 * 5 * 4, 17)));

    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(2024);
    int decoded = 0;
    for (int round = 0; round < 400; ++round) {
        // Works on a copy, taking the seed files in turn: 100 rounds for each of the four.
        auto bytes = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const int damage = static_cast<int>(random() % 4);
        const int edits = 1 + static_cast<int>(random() % 4);
        // A cut at offset 0 empties the file, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = random() % bytes.size();
            switch (damage) {
                case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: bytes[at] = static_cast<std::uint8_t>(random()); break;
                case 2: bytes.resize(at); break;
                default: bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random())); break;
            }
        }
        // More than 33 bytes means the header's checksum at 29 to 32 is present. As 3 and 4 share
        // no factor, each seed file gets such rounds.
        if (round % 3 == 0 && bytes.size() > 33) {  // keep the header's CRC right so the damage goes deeper
            const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, bytes.data() + 12, 17));
            for (int i = 0; i < 4; ++i) bytes[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        const auto image = platform::PngImage::fromBytes(bytes.data(), bytes.size());
        // A refusal is a valid outcome; only decoded images have anything to check.
        if (!image) continue;
        ++decoded;
        const platform::Bitmap& bitmap = image->bitmap();
        ASSERT_GT(bitmap.width, 0);
        ASSERT_GT(bitmap.height, 0);
        // Widened first, because the product of two ints could overflow before the comparison.
        ASSERT_LE(static_cast<std::uint64_t>(bitmap.width) * static_cast<std::uint64_t>(bitmap.height), platform::maxPngPixels);
        ASSERT_EQ(bitmap.bitsPerPixel % 8, 0);
        ASSERT_EQ(bitmap.bytesPerRow, bitmap.width * (bitmap.bitsPerPixel / 8));
        ASSERT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(bitmap.bytesPerRow) * static_cast<std::size_t>(bitmap.height));
    }
    // At least one round must have been refused.
    EXPECT_LT(decoded, 400) << "the damage reached the decoder";
}

}  // namespace
