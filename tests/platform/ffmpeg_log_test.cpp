/*
 * Checks how messages sent through av_log come out on stderr: as whole lines, labelled with the
 * source whose scope is open on the calling thread, and with one error per source. Each test
 * installs the routing, starts capturing stderr, logs inside and outside scopes, then splits the
 * captured text into lines. The source object carries the memory of what was logged, while a scope
 * only makes it current for a while.
 */
#include "platform/media/ffmpeg_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The newlines are dropped, and empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(FfmpegLog, KeepsTheFirstErrorOfEachSourceWholeAndDropsTheRestAndAllWarnings) {
    platform::routeFfmpegLog();
    // Declared outside the scopes so that they outlive them: the second scope on the first source
    // must still find its error already logged.
    platform::FfmpegLogSource first("/movies/first.mp4"), second("/movies/second.mp4");
    testing::internal::CaptureStderr();
    {
        platform::FfmpegLogScope scope(&first);
        // Comes before any error to show that a warning doesn't use up the source's single line.
        av_log(nullptr, AV_LOG_WARNING, "a warning first\n");
        av_log(nullptr, AV_LOG_ERROR, "partial file at %d\n", 12);
        av_log(nullptr, AV_LOG_ERROR, "partial file at %d\n", 12);
        av_log(nullptr, AV_LOG_ERROR, "another error\n");
        {
            // Takes over from the outer scope until this block ends, after which messages count
            // for the first source again. That is why the fatal message below is dropped.
            platform::FfmpegLogScope inner(&second);
            // Has no newline, so it must be held back and joined with the next piece.
            av_log(nullptr, AV_LOG_ERROR, "said in ");
            av_log(nullptr, AV_LOG_ERROR, "two pieces\n");
        }
        av_log(nullptr, AV_LOG_FATAL, "back in the first\n");
    }
    {
        platform::FfmpegLogScope again(&first);  // the same file on a later pass
        av_log(nullptr, AV_LOG_ERROR, "partial file at %d\n", 12);
    }
    av_log(nullptr, AV_LOG_INFO, "encoder statistics\n");
    // With no source to remember it, a repeated error is expected both times.
    av_log(nullptr, AV_LOG_ERROR, "outside any file\n");
    av_log(nullptr, AV_LOG_ERROR, "outside any file\n");
    const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "FFmpeg, reading /movies/first.mp4: partial file at 12",
                         "FFmpeg, reading /movies/second.mp4: said in two pieces",
                         "FFmpeg: outside any file",
                         "FFmpeg: outside any file",
                     }));
}

TEST(FfmpegLog, LinesFromManyThreadsStayWholeAndEachSourceLogsOnce) {
    platform::routeFfmpegLog();
    constexpr int threads = 8, repeats = 200;
    testing::internal::CaptureStderr();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            platform::FfmpegLogSource source("/movies/" + std::to_string(t) + ".mp4");
            for (int i = 0; i < repeats; ++i) {
                // Reopened on each round while the source lives on, so of 200 errors only number 0
                // may appear. Sending each line in two calls gives other threads a chance to cut
                // in between the halves.
                platform::FfmpegLogScope scope(&source);
                av_log(nullptr, AV_LOG_ERROR, "error %d ", i);
                av_log(nullptr, AV_LOG_ERROR, "of thread %d\n", t);
            }
            for (int i = 0; i < 3; ++i) {
                av_log(nullptr, AV_LOG_ERROR, "unscoped ");
                av_log(nullptr, AV_LOG_ERROR, "line %d of thread %d\n", i, t);
            }
        });
    }
    // Reading the capture before every worker is done would lose lines.
    for (std::thread& worker : workers) worker.join();
    const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());
    std::set<int> sources;
    int others = 0;
    for (const std::string& line : lines) {
        int source = -1, error = -1, thread = -1, number = -1;
        char end = 0;
        // The final %c is there to fail: a clean line converts 3 fields, whereas text glued to its
        // end would convert a fourth and send the line to the other branch, where it is reported.
        if (std::sscanf(line.c_str(), "FFmpeg, reading /movies/%d.mp4: error %d of thread %d%c", &source, &error,
                        &thread, &end) == 3) {
            EXPECT_EQ(source, thread) << line;
            EXPECT_EQ(error, 0) << "the first error only: " << line;
            sources.insert(source);
        } else {
            EXPECT_EQ(std::sscanf(line.c_str(), "FFmpeg: unscoped line %d of thread %d%c", &number, &thread, &end), 2)
                << "not a whole line: " << line;
            ++others;
        }
    }
    EXPECT_EQ(sources.size(), static_cast<std::size_t>(threads));
    // 8 scoped lines plus 24 unscoped make 32. Together with the 8 distinct sources, this rules
    // out a source that logged twice.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(threads + 3 * threads));
    EXPECT_EQ(others, 3 * threads);
}

}  // namespace
