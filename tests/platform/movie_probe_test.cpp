/*
 * Checks which files isPlayableMovie accepts and which reason it gives for a refusal, and how
 * VideoReader reports damage on the way through a movie. The fixture fills one temporary directory
 * with whole, cut, garbled and foreign files, once for the suite. The table test then probes them
 * by name, and the reader test steps through the garbled one. A named pipe is made separately,
 * because touching it carelessly would block.
 */
#include "platform/media/movie_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/media/ffmpeg_video_reader.h"
#include "support/damaged_movie.h"
#include "support/file_bytes.h"
#include "support/pattern_movie.h"
#include "support/png_writer.h"
#include "support/small_movie.h"
#include "support/unblocking_fifo.h"

namespace fs = std::filesystem;
using testsupport::MovieDamage;

namespace {

// Making the movies is the slow part, so it is done once; the tests only read the shared files.
class MovieProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("movie_probe_" + std::to_string(::getpid())));
        // Clears what an earlier process with the same id may have left behind, so that the
        // missing file is really missing.
        fs::remove_all(*dir_);
        fs::create_directories(*dir_);
        testsupport::writeSmallMovie(in("ours.mov"), 24);
        // The chain stops at the first failure. Its order matters: front.mp4 has to be written
        // before the damaged copies made from it, just as ours.mov is written above.
        made_ = testsupport::writePatternMovie(in("pattern.mp4"), 24, 25) &&
                testsupport::writePatternMovie(in("front.mp4"), 24, 25, {"mp4", true}) &&
                testsupport::writePatternMovie(in("pattern.mkv"), 24, 25, {"matroska", false}) &&
                testsupport::writePatternMovie(in("pattern.avi"), 24, 25, {"avi", false}) &&
                testsupport::writeDamagedCopy(in("ours.mov"), in("ours_cut_inside.mov"), MovieDamage::CutInsideAPacket) &&
                testsupport::writeDamagedCopy(in("ours.mov"), in("ours_cut_between.mov"),
                                              MovieDamage::CutBetweenPackets) &&
                testsupport::writeDamagedCopy(in("ours.mov"), in("ours_garbled.mov"), MovieDamage::MiddlePacketGarbled) &&
                testsupport::writeDamagedCopy(in("front.mp4"), in("front_cut_inside.mp4"),
                                              MovieDamage::CutInsideAPacket) &&
                testsupport::writeDamagedCopy(in("front.mp4"), in("front_cut_between.mp4"),
                                              MovieDamage::CutBetweenPackets) &&
                pngwriter::writeFile(in("picture.mp4"), pngwriter::encodeGrey(64, 48, std::vector<uint8_t>(64 * 48, 90)));
        writeFileBytes(in("notes.mp4"), "not a movie at all, just some text\n");
        writeFileBytes(in("empty.mov"), "");
        fs::create_directories(in("folder.mov"));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    // A fatal failure in SetUp keeps the test body from running, so a broken encoder setup is
    // reported as such and not as a string of wrong probe results.
    void SetUp() override { ASSERT_TRUE(made_) << "the test movies could not be made"; }
    // Static so that the suite's setup can use it too. It dereferences dir_, so it may be called
    // only between the suite's setup and teardown.
    static std::string in(const std::string& name) { return (*dir_ / name).string(); }

    static fs::path* dir_;
    static bool made_;
};
fs::path* MovieProbeTest::dir_ = nullptr;
bool MovieProbeTest::made_ = false;

// One file and the verdict expected for it. The file is a name inside the fixture's directory and
// need not exist.
struct ProbeCase {
    const char* what;
    const char* file;
    bool playable;
    const char* reason;  // part of the reason given when it is not
};

TEST_F(MovieProbeTest, OnlyAWholeQuickTimeOrMp4MovieWhoseEveryFrameDecodesIsPlayable) {
    // The names mislead on purpose: a PNG and plain text end in .mp4, so the extension cannot
    // decide. The Matroska and AVI files come from the same pattern writer as the accepted MP4, so
    // only their container is at fault.
    const ProbeCase cases[] = {
        {"our own movie", "ours.mov", true, ""},
        {"an MP4 from elsewhere", "pattern.mp4", true, ""},
        {"an MP4 with its index at the front", "front.mp4", true, ""},
        {"ours, cut inside a frame", "ours_cut_inside.mov", false, "cut short"},
        {"ours, cut between frames", "ours_cut_between.mov", false, "inside its video"},
        {"ours, a frame in the middle garbled", "ours_garbled.mov", false, "Invalid data"},
        {"index at the front, cut inside a frame", "front_cut_inside.mp4", false, "cut short"},
        {"index at the front, cut between frames", "front_cut_between.mp4", false, "inside its video"},
        {"a picture named .mp4", "picture.mp4", false, "not a QuickTime or MP4 movie"},
        {"a Matroska movie", "pattern.mkv", false, "not a QuickTime or MP4 movie"},
        {"an AVI movie", "pattern.avi", false, "not a QuickTime or MP4 movie"},
        {"text named .mp4", "notes.mp4", false, "Invalid data"},
        {"an empty file", "empty.mov", false, "Invalid data"},
        {"a missing file", "missing.mov", false, "No such file"},
        {"a folder", "folder.mov", false, "it is a folder, not a regular file"},
    };
    for (const ProbeCase& c : cases) {
        std::string reason;
        EXPECT_EQ(platform::isPlayableMovie(in(c.file), &reason), c.playable) << c.what << ": " << reason;
        // A playable movie has no expected reason, so the text is compared only for refusals.
        if (!c.playable) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        }
    }
}

TEST_F(MovieProbeTest, TheReaderGivesTheFramesBeforeTheDamageThenSaysWhatItIs) {
    platform::VideoReader reader;
    std::string failure;
    ASSERT_TRUE(reader.openFile(in("ours_garbled.mov"), failure)) << failure;
    platform::FramePtr frame(av_frame_alloc());
    std::vector<platform::VideoReader::Status> seen;
    // The bound lies well above the 24 frames in the movie, so a reader that never reports an end
    // fails the comparison instead of looping forever.
    for (int i = 0; i < 100; ++i) {
        const platform::VideoReader::Status status = reader.read(frame.get(), failure);
        // The same frame is used for every read, so the reference to the previous picture has to
        // be dropped first.
        av_frame_unref(frame.get());
        // Runs of equal results are stored once. Many frames, one damaged packet and more frames
        // become Frame, Damaged, Frame, so the test does not depend on which frame was hit.
        if (seen.empty() || seen.back() != status) seen.push_back(status);
        if (status == platform::VideoReader::Status::End || status == platform::VideoReader::Status::Error) break;
    }
    using S = platform::VideoReader::Status;
    EXPECT_EQ(seen, (std::vector<S>{S::Frame, S::Damaged, S::Frame, S::End})) << "reading goes on past the damage";
}

TEST_F(MovieProbeTest, ANamedPipeIsRefusedAtOnceWithoutWaitingForAWriter) {
    // Opening a pipe for reading normally blocks until another process opens it for writing. The
    // helper's limit of 3 seconds tells an immediate refusal from one that had to wait.
    testsupport::UnblockingFifo fifo(in("pipe.mov"), std::chrono::seconds(3));
    ASSERT_TRUE(fifo.made());
    std::string reason;
    EXPECT_FALSE(platform::isPlayableMovie(fifo.path(), &reason));
    EXPECT_TRUE(fifo.returnedInTime()) << "it waited for somebody to write into the pipe";
    EXPECT_NE(reason.find("it is a named pipe, not a regular file"), std::string::npos) << reason;
}

}  // namespace
