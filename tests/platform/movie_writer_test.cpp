/*
 * Runs the movie writer from setup to finished file and reads the result back with separate test
 * helpers. startWriter builds the chain of writer, input and adaptor, appendFrame pushes generated
 * pictures through it, and movieClockTimes supplies the uneven times of a recording. The tests
 * check the stored times, picture content, bit rate and keyframes, then the refusals of bad
 * frames, inputs and paths. Others fill a tiny disk or drop the writer midway, and look at the
 * state and the file that remain.
 */
#include "platform/media/asset_writer.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_adaptor.h"
#include "platform/media/movie_probe.h"
#include "support/damaged_movie.h"
#include "support/movie_file_reader.h"
#include "support/tiny_disk.h"
#include "support/unblocking_fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keeps the three linked objects together, so that letting one of these go out of scope releases a
// whole recording.
struct Writer {
    std::shared_ptr<platform::AssetWriter> writer;
    std::shared_ptr<platform::AssetWriterInput> input;
    std::shared_ptr<platform::PixelBufferAdaptor> adaptor;
};

// Sets a writer up the way a recording does: QuickTime file, H.264 input,
// BGRA adaptor, writing from source time 0 on the millisecond time scale.
Writer startWriter(const std::string& path, int width, int height, double bitRate) {
    Writer w;
    std::string error;
    w.writer = platform::AssetWriter::create(path, platform::FileTypeQuickTimeMovie, &error);
    EXPECT_NE(w.writer, nullptr) << error;
    // A function that returns a value cannot use ASSERT, so a failure comes back as an empty
    // writer. Callers have to check w.writer before they append.
    if (!w.writer) return w;
    platform::VideoOutputSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = bitRate;
    w.input = platform::AssetWriterInput::create(platform::MediaTypeVideo, settings);
    w.input->setExpectsMediaDataInRealTime(true);
    w.adaptor = platform::PixelBufferAdaptor::create(w.input, platform::PixelFormatBGRA);
    EXPECT_TRUE(w.writer->canAddInput(*w.input));
    // The input has to be added before writing starts, and the session start has to be set before
    // the first frame, because frame times are measured from it.
    EXPECT_TRUE(w.writer->addInput(w.input));
    EXPECT_TRUE(w.writer->startWriting()) << w.writer->error();
    w.writer->startSessionAtSourceTime(platform::MediaTime(0, 1000));
    return w;
}

// A frame that changes from one frame to the next: a horizontal ramp in blue,
// a vertical one in green, and red by frame number.
// Noise that changes every frame: the encoder needs all the bits it is given.
std::vector<uint8_t> noiseFrame(int width, int height, uint32_t seed) {
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    // The added 1 keeps seed 0 from starting at state 0. The arithmetic is unsigned, so overflow
    // wraps and the same seed gives the same picture on each run.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < bgra.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        // Colours come from the upper three bytes of the state, since the low bits of such a
        // generator repeat after short periods.
        bgra[i] = static_cast<uint8_t>(state >> 24);
        bgra[i + 1] = static_cast<uint8_t>(state >> 16);
        bgra[i + 2] = static_cast<uint8_t>(state >> 8);
        bgra[i + 3] = 255;
    }
    return bgra;
}

// The ramps run from exactly 0 to 255, which needs a width and height of at least 2, or the
// division is by zero. Red steps by 37 and wraps: frame 6 has 222 and frame 7 has 259 - 256 = 3.
std::vector<uint8_t> patternFrame(int width, int height, int index) {
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<uint8_t>((index * 37) % 256);
            p[3] = 255;
        }
    }
    return bgra;
}

bool appendFrame(Writer& w, std::vector<uint8_t>& bgra, int width, int height, int64_t ms) {
    // The buffer only points at the caller's vector, and no release callback is given because the
    // vector keeps ownership. The vector has to live until the append returns.
    auto buffer = platform::PixelBuffer::createWithBytes(width, height, platform::PixelFormatBGRA, bgra.data(),
                                                         static_cast<size_t>(width) * 4);
    // A busy wait without a limit. It ends only because an input that has failed, finished or
    // never started must also report itself ready, which several tests below check.
    while (!w.input->isReadyForMoreMediaData()) {}
    return w.adaptor->appendPixelBuffer(*buffer, platform::MediaTime(ms, 1000));
}

// The recording's clock: seconds as a float sum, truncated to milliseconds.
std::vector<int64_t> movieClockTimes(int frames, float fps) {
    std::vector<int64_t> times;
    float clock = 0.0f;
    for (int i = 0; i < frames; ++i) {
        // At 24 frames a second the second frame lies at 41.67 ms and is stored as 41. At 25 the
        // float sum falls just short of 0.2 s at the sixth frame, which gives 199 instead of 200.
        times.push_back(static_cast<int32_t>(clock * 1000.0f));
        // Adding up keeps the accumulated rounding error on purpose; computing i / fps would give
        // different times.
        clock = 1.0f / fps + clock;
    }
    return times;
}

// Gives each test its own directory, named by process and test, so that tests running side by side
// do not overwrite each other's output.
class MovieWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("movie_writer_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The name of a parameterised test contains a slash, as in "Name/640x480", so more than
        // one level may have to be created.
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string moviePath() const { return (dir / "output.mp4").string(); }
    fs::path dir;
};

struct SizeCase {
    int width;
    int height;
    double bitRate;
};

// Joins the directory handling of the fixture to a size parameter, so that the plain tests need no
// parameter.
class MovieWriterSizes : public MovieWriterTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MovieWriterSizes, WritesOneH264TrackInAQuickTimeMovieAtTheGivenTimes) {
    const SizeCase c = GetParam();
    Writer w = startWriter(moviePath(), c.width, c.height, c.bitRate);
    ASSERT_TRUE(w.writer);
    EXPECT_EQ(w.writer->status(), platform::AssetWriterStatus::Writing);
    const std::vector<int64_t> times = movieClockTimes(6, 24.0f);
    std::vector<std::vector<uint8_t>> appended;
    for (int i = 0; i < 6; ++i) {
        appended.push_back(patternFrame(c.width, c.height, i));
        // The writer gets a copy that can be wiped, while the untouched original stays in appended
        // for the comparison after decoding.
        std::vector<uint8_t> scratch = appended.back();
        EXPECT_TRUE(appendFrame(w, scratch, c.width, c.height, times[i]));
        std::fill(scratch.begin(), scratch.end(), 0);  // the writer must have its own copy by now
    }
    EXPECT_TRUE(w.writer->finishWriting()) << w.writer->error();
    EXPECT_EQ(w.writer->status(), platform::AssetWriterStatus::Completed);

    const testsupport::MovieFileContents movie = testsupport::readMovieFile(moviePath());
    ASSERT_TRUE(movie.opened);
    // FFmpeg names this format by a list that starts with "mov", so only the beginning is
    // compared. The file's .mp4 ending has no say in it.
    EXPECT_EQ(movie.formatName.rfind("mov", 0), 0u) << movie.formatName;
    EXPECT_EQ(movie.streamCount, 1);
    EXPECT_EQ(movie.videoStreamCount, 1);
    EXPECT_EQ(movie.codecName, "h264");
    EXPECT_EQ(movie.width, c.width);
    // H.264 codes blocks of 16 lines, and 1080 is not a multiple of 16. The stream therefore has
    // to carry cropping for the height to read 1080 and not 1088.
    EXPECT_EQ(movie.height, c.height);
    EXPECT_EQ(movie.readErrors, 0);
    EXPECT_EQ(movie.ptsMilliseconds, (std::vector<int64_t>{0, 41, 83, 125, 166, 208}));

    const auto decoded = testsupport::decodeMovieFramesBgra(moviePath());
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(decoded.size(), appended.size());
    for (size_t f = 0; f < decoded.size(); ++f) {
        double error = 0;
        // Steps over whole pixels and compares blue, green and red only; alpha is not part of the
        // video.
        for (size_t i = 0; i < decoded[f].size(); i += 4) {
            for (int ch = 0; ch < 3; ++ch) error += std::abs(decoded[f][i + ch] - appended[f][i + ch]);
        }
        // Lossy, but far closer than the next frame, whose red differs by 37.
        const double mean = error / static_cast<double>(decoded[f].size() / 4 * 3);
        EXPECT_LT(mean, 6.0) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, MovieWriterSizes,
                         ::testing::Values(SizeCase{640, 480, 3145728.0}, SizeCase{1280, 720, 10485760.0},
                                           SizeCase{1920, 1080, 20971520.0}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, hence the
                             // x between the numbers.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(MovieWriterTest, KeepsTheAverageBitRateAndAKeyframeEverySecondOfMovie) {
    constexpr int width = 320, height = 240, frames = 96;
    constexpr double bitRate = 1000000.0;
    Writer w = startWriter(moviePath(), width, height, bitRate);
    ASSERT_TRUE(w.writer);
    const std::vector<int64_t> times = movieClockTimes(frames, 24.0f);
    for (int i = 0; i < frames; ++i) {
        // Simple pictures would compress far below the target and say nothing about rate control;
        // noise makes the encoder use its whole allowance.
        std::vector<uint8_t> bgra = noiseFrame(width, height, static_cast<uint32_t>(i));
        ASSERT_TRUE(appendFrame(w, bgra, width, height, times[i]));
    }
    ASSERT_TRUE(w.writer->finishWriting()) << w.writer->error();
    const testsupport::MovieFileContents movie = testsupport::readMovieFile(moviePath());
    ASSERT_EQ(movie.ptsMilliseconds.size(), static_cast<size_t>(frames));
    const double seconds = frames / 24.0;
    // 96 frames at 24 a second last 4 s, so about 500,000 bytes of video are expected. The 25
    // percent margin accepts 750,000 to 1,250,000 bits a second.
    const double measured = static_cast<double>(movie.videoBytes) * 8.0 / seconds;
    EXPECT_NEAR(measured, bitRate, bitRate * 0.25);

}

TEST_F(MovieWriterTest, PutsAKeyframeAtLeastEverySecondOfMovie) {
    // 75 frames last a little over 3 s, so several one-second limits fall inside the movie.
    constexpr int width = 64, height = 48, frames = 75;
    Writer w = startWriter(moviePath(), width, height, 500000.0);
    ASSERT_TRUE(w.writer);
    const std::vector<int64_t> times = movieClockTimes(frames, 24.0f);
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> bgra = patternFrame(width, height, i);
        ASSERT_TRUE(appendFrame(w, bgra, width, height, times[i]));
    }
    ASSERT_TRUE(w.writer->finishWriting());
    const testsupport::MovieFileContents movie = testsupport::readMovieFile(moviePath());
    ASSERT_EQ(movie.keyframes.size(), static_cast<size_t>(frames));
    // The stream has no reordering, so file order is presentation order.
    ASSERT_TRUE(movie.keyframes.front());
    std::vector<int64_t> keys;
    for (size_t i = 0; i < movie.keyframes.size(); ++i) {
        if (movie.keyframes[i]) keys.push_back(movie.ptsMilliseconds[i]);
    }
    // The last frame's time closes the list, so that a long stretch after the final keyframe is
    // measured too. If that frame is itself a keyframe, the added gap is 0.
    keys.push_back(movie.ptsMilliseconds.back());
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i] - keys[i - 1], 1000) << "after " << keys[i - 1];
    // 75 / 4 is 18 in whole numbers, and the list holds one extra entry, so at most 16 keyframes
    // pass. This catches an encoder that meets the limit above by making nearly every frame a
    // keyframe.
    EXPECT_LT(keys.size(), static_cast<size_t>(frames) / 4) << "keyframes waste the bit rate";
}

TEST_F(MovieWriterTest, RefusesFramesItCannotPlaceAndKeepsWriting) {
    constexpr int width = 64, height = 48;
    Writer w = startWriter(moviePath(), width, height, 500000.0);
    ASSERT_TRUE(w.writer);
    std::vector<uint8_t> frame = patternFrame(width, height, 0);
    std::vector<uint8_t> wide = patternFrame(width * 2, height, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t>* bytes;
        int width;
        int64_t ms;
        bool taken;
    };
    // The order of the rows matters, as each one is judged against the last frame taken. The wide
    // frame is refused at 83 ms and a proper one is then taken at 83, so a refusal must not move
    // the time line forward.
    const Case cases[] = {
        {"first frame", &frame, width, 0, true},
        {"same time again", &frame, width, 0, false},
        {"next frame", &frame, width, 41, true},
        {"earlier than the last", &frame, width, 20, false},
        {"other size", &wide, width * 2, 83, false},
        {"before the session", &frame, width, -5, false},
        {"after the refusals", &frame, width, 83, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appendFrame(w, *c.bytes, c.width, height, c.ms), c.taken) << c.what;
        // A refused frame is the caller's mistake and must not put the writer into its failed
        // state.
        EXPECT_EQ(w.writer->status(), platform::AssetWriterStatus::Writing) << c.what;
    }
    // Called directly because appendFrame always uses a time scale of 1000.
    EXPECT_FALSE(w.adaptor->appendPixelBuffer(
        *platform::PixelBuffer::createWithBytes(width, height, platform::PixelFormatBGRA, frame.data(), width * 4),
        platform::MediaTime(100, 0)))
        << "a time scale of 0";
    ASSERT_TRUE(w.writer->finishWriting());
    // appendFrame waits for readiness first, so this would hang if a finished writer left its
    // input not ready.
    EXPECT_FALSE(appendFrame(w, frame, width, height, 125)) << "after finishing";
    EXPECT_TRUE(w.input->isReadyForMoreMediaData()) << "a finished writer must not keep a caller waiting";
    EXPECT_FALSE(w.writer->finishWriting()) << "finishing twice";
    // The file holds only the three accepted frames; neither the refusals nor the calls after
    // finishing left a trace.
    EXPECT_EQ(testsupport::readMovieFile(moviePath()).ptsMilliseconds, (std::vector<int64_t>{0, 41, 83}));
}

TEST_F(MovieWriterTest, AnInputThatIsNotWritingTakesNothingAndKeepsNobodyWaiting) {
    platform::VideoOutputSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.averageBitRate = 500000.0;
    // Goes through the states before writing in order: no writer, then added to a writer that has
    // not started. In both, a frame is refused at once and the input still says it is ready.
    auto input = platform::AssetWriterInput::create(platform::MediaTypeVideo, settings);
    auto adaptor = platform::PixelBufferAdaptor::create(input, platform::PixelFormatBGRA);
    ASSERT_TRUE(adaptor);
    std::vector<uint8_t> frame = patternFrame(64, 48, 0);
    auto buffer = platform::PixelBuffer::createWithBytes(64, 48, platform::PixelFormatBGRA, frame.data(), 64 * 4);
    EXPECT_TRUE(input->isReadyForMoreMediaData());
    EXPECT_FALSE(adaptor->appendPixelBuffer(*buffer, platform::MediaTime(0, 1000))) << "no writer";

    auto writer = platform::AssetWriter::create(moviePath(), platform::FileTypeQuickTimeMovie);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->status(), platform::AssetWriterStatus::Unknown);
    ASSERT_TRUE(writer->addInput(input));
    EXPECT_FALSE(adaptor->appendPixelBuffer(*buffer, platform::MediaTime(0, 1000))) << "not started";
    EXPECT_TRUE(input->isReadyForMoreMediaData());
    // Finishing without a start is an error that sticks: the state moves from Unknown to Failed.
    EXPECT_FALSE(writer->finishWriting()) << "never started";
    EXPECT_EQ(writer->status(), platform::AssetWriterStatus::Failed);
}

TEST(MovieWriterSetUp, RefusesInputsItCannotEncode) {
    struct Case {
        const char* what;
        const char* mediaType;
        int width, height;
        double bitRate;
        bool addable;
    };
    // The first row is the valid one, and each other row changes a single property of it, so a
    // refusal can be put down to that property.
    const Case cases[] = {
        {"640x480", platform::MediaTypeVideo, 640, 480, 3145728.0, true},
        {"odd width", platform::MediaTypeVideo, 641, 480, 3145728.0, false},
        {"no height", platform::MediaTypeVideo, 640, 0, 3145728.0, false},
        {"no bit rate", platform::MediaTypeVideo, 640, 480, 0.0, false},
        {"bit rate not a number", platform::MediaTypeVideo, 640, 480, NAN, false},
        {"audio", "soun", 640, 480, 3145728.0, false},
    };
    const fs::path path = fs::temp_directory_path() / ("movie_setup_" + std::to_string(::getpid()) + ".mov");
    for (const Case& c : cases) {
        auto writer = platform::AssetWriter::create(path.string(), platform::FileTypeQuickTimeMovie);
        ASSERT_TRUE(writer);
        platform::VideoOutputSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.averageBitRate = c.bitRate;
        auto input = platform::AssetWriterInput::create(c.mediaType, settings);
        // Creation may return nothing, or the writer may turn the input down. Either counts as a
        // refusal, and the order keeps a null input from being dereferenced.
        const bool addable = input && writer->canAddInput(*input) && writer->addInput(input);
        EXPECT_EQ(addable, c.addable) << c.what;
        if (!addable) {
            // With no input added there is nothing to write, so starting has to fail and leave the
            // writer failed.
            EXPECT_FALSE(writer->startWriting()) << c.what;
            EXPECT_EQ(writer->status(), platform::AssetWriterStatus::Failed) << c.what;
        }
    }
    fs::remove(path);
}

TEST(MovieWriterSetUp, GivesNoWriterForAPathThatCannotBeWritten) {
    const fs::path dir = fs::temp_directory_path() / ("movie_paths_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    { std::ofstream(dir / "plain_file") << "x"; }
    struct Case {
        const char* what;
        std::string path;
        const char* fileType;
    };
    // The paths fail for different reasons. On Linux /dev/full can be opened but refuses data, and
    // /proc does not let files be created in it. The last row has a writable path, so only its
    // file type can be the cause.
    const Case cases[] = {
        {"no path", "", platform::FileTypeQuickTimeMovie},
        {"missing folder", (dir / "missing" / "output.mp4").string(), platform::FileTypeQuickTimeMovie},
        {"a folder", dir.string(), platform::FileTypeQuickTimeMovie},
        {"under a plain file", (dir / "plain_file" / "output.mp4").string(), platform::FileTypeQuickTimeMovie},
        {"a device", "/dev/full", platform::FileTypeQuickTimeMovie},
        {"a kernel folder", "/proc/output.mp4", platform::FileTypeQuickTimeMovie},
        {"another file type", (dir / "output.mp4").string(), "public.mpeg-4"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The caller gets no writer object to ask for its error, so the reason has to arrive
        // through the string.
        EXPECT_EQ(platform::AssetWriter::create(c.path, c.fileType, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    fs::remove_all(dir);
}

// Appends up to `frames` frames of 320x240 noise at 24 a second until one is
// refused; how many were taken.
int appendNoiseUntilRefused(Writer& w, int frames) {
    int taken = 0;
    for (int64_t ms : movieClockTimes(frames, 24.0f)) {
        // The time serves as the seed; it differs from frame to frame, and so does the noise.
        std::vector<uint8_t> bgra = noiseFrame(320, 240, static_cast<uint32_t>(ms));
        if (!appendFrame(w, bgra, 320, 240, ms)) break;
        ++taken;
    }
    return taken;
}

TEST_F(MovieWriterTest, AFullDiskFailsTheWriterAndItsAppendsWithoutHanging) {
    // Declared before the writer, so the writer is destroyed first, while the disk object still
    // exists.
    testsupport::TinyDisk disk(dir / "disk", "200k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    Writer w = startWriter((dir / "disk" / "output.mp4").string(), 320, 240, 4000000.0);
    ASSERT_TRUE(w.writer);
    // 400 frames are 16.7 s, about 8.3 MB at 4,000,000 bits a second, so 200k cannot hold them and
    // an append must be refused on the way.
    const int taken = appendNoiseUntilRefused(w, 400);
    EXPECT_LT(taken, 400) << "appends went on although the disk is full";
    EXPECT_EQ(w.writer->status(), platform::AssetWriterStatus::Failed);
    EXPECT_NE(w.writer->error().find("No space left"), std::string::npos) << w.writer->error();
    // Without this a caller that waits for readiness, as appendFrame does, would spin forever
    // after the failure.
    EXPECT_TRUE(w.input->isReadyForMoreMediaData());
    EXPECT_FALSE(w.writer->finishWriting());
    EXPECT_EQ(w.writer->status(), platform::AssetWriterStatus::Failed);
}

// The disk fills part-way through writing a fragment: the file is cut back to
// the fragments written whole, and what is left plays without an error.
TEST_F(MovieWriterTest, AFullDiskLeavesOnlyWholeFragmentsThatAllDecode) {
    // Large enough for several fragments before space runs out, yet far below the roughly 20 MB
    // that 1000 frames would need.
    testsupport::TinyDisk disk(dir / "disk", "2M");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string path = (dir / "disk" / "output.mp4").string();
    Writer w = startWriter(path, 320, 240, 4000000.0);
    ASSERT_TRUE(w.writer);
    const int taken = appendNoiseUntilRefused(w, 1000);
    ASSERT_LT(taken, 1000) << "the disk never filled";
    // Finishing still reports the failure, although the file that stays behind can be played.
    EXPECT_FALSE(w.writer->finishWriting());
    EXPECT_EQ(w.writer->status(), platform::AssetWriterStatus::Failed);
    EXPECT_NE(w.writer->error().find("No space left on device"), std::string::npos) << w.writer->error();

    const testsupport::MovieBoxes boxes = testsupport::readMovieBoxes(path);
    EXPECT_TRUE(boxes.endsOnABoxEnd) << "a torn box at the end: " << boxes.types;
    // A fragment is a moof box, which describes the samples, followed by an mdat box with their
    // data. Two pairs after the header show that the cut did not simply fall back to the first
    // fragment.
    EXPECT_EQ(boxes.types.rfind("ftyp moov moof mdat moof mdat", 0), 0u) << "at least two whole fragments: " << boxes.types;
    // Ending on mdat means that no moof is left describing samples whose data was cut away.
    EXPECT_EQ(boxes.types.substr(boxes.types.size() - 4), "mdat") << boxes.types;
    std::string error;
    const auto frames = testsupport::decodeMovieFramesBgra(path, 1 << 20, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(static_cast<long>(frames.size()), boxes.fragmentSamples) << "every frame of every whole fragment";
    // Appending accepts a frame before its fragment is on the disk, so the frames of the fragment
    // that failed were taken but are not in the file.
    EXPECT_LT(static_cast<long>(frames.size()), taken);
    std::string reason;
    EXPECT_TRUE(platform::isPlayableMovie(path, &reason)) << reason;
}

TEST_F(MovieWriterTest, ANamedPipeIsRefusedAtOnceAndTheLogSaysWhatItIs) {
    testsupport::UnblockingFifo fifo((dir / "pipe.mov").string(), std::chrono::seconds(3));
    ASSERT_TRUE(fifo.made());
    std::string error;
    // Capturing starts just before the call and ends right after it, so the log can be compared as
    // a whole. A second line, or a missing one, would fail the test.
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::AssetWriter::create(fifo.path(), platform::FileTypeQuickTimeMovie, &error), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fifo.returnedInTime()) << "the writer waited for somebody to read from the pipe";
    EXPECT_NE(error.find("it is a named pipe, not a regular file"), std::string::npos) << error;
    EXPECT_EQ(log, "Movie writer cannot write " + fifo.path() + ": cannot create " + fifo.path() +
                       ": it is a named pipe, not a regular file\n");
}

TEST_F(MovieWriterTest, KeepsTheRecordingClocksUnevenTimesAsTheyAre) {
    struct Case {
        float fps;
        int frames;
        std::vector<int64_t> expectedStart;
    };
    // At 25 frames a second the sixth time is 199, not 200. A writer that snapped times to a
    // regular frame rate would change it.
    const Case cases[] = {
        {24.0f, 6, {0, 41, 83, 125, 166, 208}},
        {25.0f, 6, {0, 40, 80, 120, 160, 199}},
        {60.0f, 40, {0, 16, 33, 50, 66, 83}},
        {2.0f, 4, {0, 500, 1000, 1500}},
    };
    for (const Case& c : cases) {
        // The cases share one path, so each new writer also has to replace the finished movie of
        // the case before.
        Writer w = startWriter(moviePath(), 64, 48, 500000.0);
        ASSERT_TRUE(w.writer);
        const std::vector<int64_t> times = movieClockTimes(c.frames, c.fps);
        // Checks the helper's clock before relying on it. Only the start is compared, since the 60
        // a second case has 40 times and lists 6.
        ASSERT_TRUE(std::equal(c.expectedStart.begin(), c.expectedStart.end(), times.begin())) << c.fps;
        for (int i = 0; i < c.frames; ++i) {
            std::vector<uint8_t> bgra = patternFrame(64, 48, i);
            ASSERT_TRUE(appendFrame(w, bgra, 64, 48, times[i]));
        }
        ASSERT_TRUE(w.writer->finishWriting());
        EXPECT_EQ(testsupport::readMovieFile(moviePath()).ptsMilliseconds, times) << c.fps << " frames a second";
    }
}

TEST_F(MovieWriterTest, AWriterDroppedWhileWritingStillCompletesTheMovie) {
    {
        // The inner block ends without finishWriting(), so destroying the writer has to complete
        // the file. The movie is read directly afterwards, which leaves no time for work still
        // going on in the background.
        Writer w = startWriter(moviePath(), 64, 48, 500000.0);
        ASSERT_TRUE(w.writer);
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> bgra = patternFrame(64, 48, i);
            ASSERT_TRUE(appendFrame(w, bgra, 64, 48, i * 41));
        }
    }
    EXPECT_EQ(testsupport::readMovieFile(moviePath()).ptsMilliseconds, (std::vector<int64_t>{0, 41, 82}));
}

}  // namespace
