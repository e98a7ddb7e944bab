/*
 * Checks that a movie stays readable when the process writing it dies without finishing. A forked
 * child appends frames on a fixed schedule and reports each one through a pipe, and the parent
 * notes when each report arrives. Once all are in, the parent kills the child, works out which
 * frames were at least a second old, and expects to find those in the file, in order and
 * decodable.
 */
#include "platform/media/asset_writer.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/movie_probe.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_adaptor.h"
#include "support/movie_file_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 320, height = 240;

// One frame of the child's schedule: its movie time, and how long the child
// waits before appending it.
struct Step {
    int64_t ms;
    int waitBefore;
};

// A time-lapse with slow frames, a burst of fast ones, a pause, and a last
// burst that the kill cuts short. The times skip now and then, as the
// recording's clock does past a refused frame.
const std::vector<Step> schedule = {
    {0, 0},     {41, 400},  {83, 400},  {166, 400}, {208, 30},  {250, 30},  {291, 30},
    {333, 30},  {375, 30},  {416, 30},  {500, 30},  {541, 30},  {583, 1200}, {625, 20},
    {666, 20},  {708, 20},
};

// Runs in the forked child and leaves only through _exit or the kill, so the test runner's exit
// handlers and inherited output buffers aren't run a second time. Each failing step has its own
// code, which the parent sees in the wait status: on Linux code 3 shows up as 768.
[[noreturn]] void writeInChild(const std::string& path, int report) {
    auto writer = platform::AssetWriter::create(path, platform::FileTypeQuickTimeMovie);
    platform::VideoOutputSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = 1000000.0;
    auto input = platform::AssetWriterInput::create(platform::MediaTypeVideo, settings);
    auto adaptor = platform::PixelBufferAdaptor::create(input, platform::PixelFormatBGRA);
    if (!writer || !writer->addInput(input) || !writer->startWriting()) _exit(2);
    writer->startSessionAtSourceTime(platform::MediaTime(0, 1000));
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < schedule.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(schedule[i].waitBefore));
        // Gives each frame different content; the cast wraps at 256, so the first byte is 29 in
        // frame 1 and 261 - 256 = 5 in frame 9.
        for (size_t p = 0; p < bgra.size(); ++p) bgra[p] = static_cast<uint8_t>(p * 7 + i * 29);
        auto buffer = platform::PixelBuffer::createWithBytes(width, height, platform::PixelFormatBGRA, bgra.data(),
                                                             width * 4);
        while (!input->isReadyForMoreMediaData()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!adaptor->appendPixelBuffer(*buffer, platform::MediaTime(schedule[i].ms, 1000))) _exit(3);
        const int index = static_cast<int>(i);
        // Sent only after the append succeeded, so the parent's timestamp can't be earlier than
        // the append and a frame isn't taken for older than its report.
        if (write(report, &index, sizeof index) != sizeof index) _exit(4);
    }
    pause();  // killed here, never finished
    _exit(5);
}

TEST(MovieCrashSafety, AMovieWhoseWriterIsKilledKeepsEveryFrameAppendedASecondBefore) {
    const fs::path dir = fs::temp_directory_path() / ("movie_crash_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "output.mp4").string();
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipes[0]);
        writeInChild(path, pipes[1]);
    }
    // The parent must drop its own copy of the write end, or the read below would block forever,
    // instead of seeing end of file, if the child died early.
    close(pipes[1]);
    std::vector<Clock::time_point> appendedAt;
    int index = 0;
    while (appendedAt.size() < schedule.size() && read(pipes[0], &index, sizeof index) == sizeof index) {
        appendedAt.push_back(Clock::now());
    }
    // SIGKILL can't be caught, so no cleanup in the child gets to complete the movie.
    kill(child, SIGKILL);
    const Clock::time_point killedAt = Clock::now();
    int status = 0;
    // Reaps the child and makes sure it is gone before the file is opened.
    waitpid(child, &status, 0);
    close(pipes[0]);
    ASSERT_EQ(appendedAt.size(), schedule.size()) << "the child stopped early, status " << status;

    std::vector<int64_t> mustHave;
    for (size_t i = 0; i < schedule.size(); ++i) {
        // The 1200 ms pause before frame 583 splits the schedule: the 12 frames up to 541 are over
        // a second old at the kill, while 583 and the three after it normally are not. On a slow
        // machine more frames may qualify, which only makes the list longer.
        if (killedAt - appendedAt[i] >= std::chrono::seconds(1)) mustHave.push_back(schedule[i].ms);
    }
    ASSERT_GE(mustHave.size(), 12u) << "the schedule no longer tests much";

    const testsupport::MovieFileContents movie = testsupport::readMovieFile(path);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codecName, "h264");
    // Fatal, since the range copied below would otherwise run past the end. Extra, younger frames
    // are allowed.
    ASSERT_GE(movie.ptsMilliseconds.size(), mustHave.size());
    // The frames that are there stand at their own times, in order.
    const std::vector<int64_t> present(movie.ptsMilliseconds.begin(),
                                       movie.ptsMilliseconds.begin() + static_cast<long>(mustHave.size()));
    EXPECT_EQ(present, mustHave);
    EXPECT_GE(testsupport::decodeMovieFramesBgra(path).size(), mustHave.size()) << "frames there but not playable";
    std::string reason;
    EXPECT_TRUE(platform::isPlayableMovie(path, &reason)) << "the library would refuse it: " << reason;
    // Not reached when an ASSERT fails, so the movie is then left on disk.
    fs::remove_all(dir);
}

}  // namespace
