#include "platform/media/movie_file_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

#include "support/allocation_failure.h"
#include "support/tiny_disk.h"

namespace fs = std::filesystem;

namespace {

// FFmpeg calls the output's write function from C: what is thrown there
// (here the failure's text, when memory has run out) must not unwind
// through it.
TEST(MovieFileOutput, NothingThrownInTheWriteCallbackLeavesItAndTheFileIsCutBack) {
    const fs::path dir = fs::temp_directory_path() / ("movie_file_output_" + std::to_string(::getpid()));
    testsupport::TinyDisk disk(dir, "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string path = (dir / "output.mp4").string();
    platform::MovieFileOutput output;
    std::string error;
    ASSERT_TRUE(output.open(path, &error)) << error;
    ASSERT_TRUE(output.sync(&error)) << error;
    const std::vector<unsigned char> bytes(4096, 7);

    testing::internal::CaptureStderr();
    bool threw = false;
    allocation_failure::failNth(1);  // FFmpeg allocates with malloc; this counts ours only
    try {
        for (int i = 0; i < 64; ++i) avio_write(output.context(), bytes.data(), static_cast<int>(bytes.size()));
        avio_flush(output.context());
    } catch (...) {
        threw = true;
    }
    allocation_failure::disarm();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(threw);
    EXPECT_EQ(log, "Movie file output: out of memory\n");
    EXPECT_FALSE(output.sync(&error));
    EXPECT_FALSE(error.empty());
    output.close();
    EXPECT_EQ(fs::file_size(path), 0u) << "cut back to what was synced: nothing";
}

}  // namespace
