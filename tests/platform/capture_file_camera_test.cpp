/*
 * Plays movie files as cameras through a CaptureSession and looks at what arrives: size, cropping,
 * colours, pace and looping. The suite generates a small pattern movie, and run() connects camera,
 * output and queue and gathers the frames in a Keeper. Other tests name files through
 * configureCameraFiles and check the device list and the text logged to stderr. That choice of
 * files holds for the whole process, so the tests that make it clear it again at their end.
 */
#include "platform/capture/file_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/capture/camera_lineup.h"
#include "platform/capture/capture_session.h"
#include "support/damaged_movie.h"
#include "support/movie_file_reader.h"
#include "support/pattern_movie.h"
#include "support/unblocking_fifo.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class FileCameraTest : public testing::Test {
protected:
    // Runs once per test suite, and the parameterised fixtures derived from this class are suites
    // of their own that share these static members. Each therefore makes the folder and the movie
    // afresh after the previous suite has removed them. The result is kept in movieOk_ for SetUp
    // to assert before each test.
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("capture_file_camera_test_" + std::to_string(::getpid())));
        fs::create_directories(*folder_);
        movieOk_ = testsupport::writePatternMovie(movie(), 6, 25);
    }
    static void TearDownTestSuite() {
        // The cameras are let go before the folder is removed, so that none still names a deleted
        // file.
        configureCameraFiles("", "");
        fs::remove_all(*folder_);
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(movieOk_) << "could not make the test movie"; }
    static std::string movie() { return (*folder_ / "movie.mp4").string(); }
    static std::string inFolder(const char* name) { return (*folder_ / name).string(); }

    static fs::path* folder_;
    static bool movieOk_;
};
fs::path* FileCameraTest::folder_ = nullptr;
bool FileCameraTest::movieOk_ = false;

// Keeps the frames it is given.
class Keeper : public SampleBufferDelegate {
public:
    // Called through the queue while run() polls count() from the test's thread, hence the mutex.
    // The retained buffer keeps the picture available after the callback has returned.
    void captureOutput(VideoDataOutput&, const SampleBuffer& sample, CaptureConnection&) override {
        std::lock_guard lock(mutex);
        frames.push_back(sample.retainedImageBuffer());
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<ImageBuffer>> frames;
};

// Runs the camera at the preset until `frames` have come or `seconds` passed.
std::vector<std::shared_ptr<ImageBuffer>> run(std::shared_ptr<CaptureDevice> camera, SessionPreset preset,
                                              std::size_t frames, double seconds) {
    auto queue = std::make_shared<SerialQueue>("cameraQueue");
    // Declared before the session and the output, so it is destroyed after both; the output is
    // given its bare address.
    Keeper keeper;
    CaptureSession session;
    auto output = std::make_shared<VideoDataOutput>();
    output->setMinFrameDuration(1, 24);
    output->setSampleBufferDelegate(&keeper, queue);
    session.beginConfiguration();
    session.setSessionPreset(preset);
    session.addInput(CaptureDeviceInput::deviceInputWithDevice(std::move(camera)));
    session.addOutput(output);
    session.commitConfiguration();
    session.startRunning();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Running out of time is no error here. The caller must check how many frames came, which may
    // also be more than it asked for.
    while (keeper.count() < frames && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.stopRunning();
    // Reads the frames without the mutex, so stopRunning has to come first and leave no delivery
    // under way.
    return keeper.frames;
}

struct Pixel {
    int b, g, r;
};
Pixel at(const ImageBuffer& image, int x, int y) {
    image.lockBaseAddress();
    // Rows lie bytesPerRow apart, which may be more than width * 4. The bytes of a pixel are blue,
    // green, red and a fourth that is not read here, and the base address is used only between
    // lock and unlock.
    const uint8_t* p = image.baseAddress() + static_cast<std::size_t>(y) * image.bytesPerRow() + x * 4;
    const Pixel pixel{p[0], p[1], p[2]};
    image.unlockBaseAddress();
    return pixel;
}

struct PresetCase {
    SessionPreset preset;
    int greenRow;     // a row inside the top band once cropped and scaled
    int plainRow;     // a row below it that a stretched picture would still have green
};

// GoogleTest finds this by argument type and names a failing case by its picture size instead of
// dumping raw bytes.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << presetWidth(c.preset) << "x" << presetHeight(c.preset); }

class FileCameraPresets : public FileCameraTest, public testing::WithParamInterface<PresetCase> {};

TEST_P(FileCameraPresets, DeliversTheMovieCroppedAndScaledToThePreset) {
    const PresetCase c = GetParam();
    std::string failure;
    auto camera = makeFileCamera(movie(), failure);
    ASSERT_NE(camera, nullptr) << failure;
    EXPECT_TRUE(camera->supportsSessionPreset(c.preset));
    const auto frames = run(camera, c.preset, 2, 10);
    ASSERT_GE(frames.size(), 2u);
    const ImageBuffer& image = *frames.back();
    const int w = presetWidth(c.preset), h = presetHeight(c.preset);
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    EXPECT_GE(image.bytesPerRow(), w * 4);
    // Both points lie in the middle of their half and far below the green band. The checks ask for
    // a clear margin instead of exact colours, because coding and scaling shift them a little.
    const Pixel left = at(image, w / 4, h * 3 / 4), right = at(image, w * 3 / 4, h * 3 / 4);
    EXPECT_GT(left.r, left.b + 100) << "red on the left";
    EXPECT_GT(right.b, right.r + 100) << "blue on the right";
    // At 1280x720 the 90 rows kept are scaled by 8, so the 3 band rows left fill output rows 0 to
    // 23: row 10 is green and row 60 is not. Stretching the full 120 rows to 720 would make the
    // band 90 rows tall, and row 60 would be green.
    const Pixel band = at(image, w / 4, c.greenRow), below = at(image, w / 4, c.plainRow);
    EXPECT_GT(band.g, band.r + 60) << "green band at the top";
    EXPECT_GT(below.r, below.g + 60) << "no stretching: the band is only as tall as cropping leaves it";
    image.lockBaseAddress();
    // Byte 7 is the fourth byte of the second pixel, its alpha, which must be opaque. Every
    // eleventh row is sampled.
    for (int y = 0; y < h; y += 11) ASSERT_EQ(image.baseAddress()[static_cast<std::size_t>(y) * image.bytesPerRow() + 7], 255);
    image.unlockBaseAddress();
}

// The band is 15 of 120 rows; 16:9 keeps rows 12 to 102, so 3 band rows remain.
INSTANTIATE_TEST_SUITE_P(Presets, FileCameraPresets,
                         testing::Values(PresetCase{SessionPreset::Preset640x480, 30, 80},
                                         PresetCase{SessionPreset::Preset1280x720, 10, 60},
                                         PresetCase{SessionPreset::Preset1920x1080, 15, 90}));

TEST_F(FileCameraTest, PlaysInALoopInRealTime) {
    std::string failure;
    auto camera = makeFileCamera(movie(), failure);
    ASSERT_NE(camera, nullptr) << failure;
    // Taken before the session is set up, so the setup time can only lengthen the measured span
    // and cannot make the lower limit fail.
    const auto start = std::chrono::steady_clock::now();
    // Fourteen frames from a movie of six pictures take two full passes and part of a third. They
    // span 13 intervals, at least 13 / 25 = 0.52 seconds.
    const auto frames = run(camera, SessionPreset::Preset640x480, 14, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(frames.size(), 14u) << "six pictures, played over and over";
    // Not faster than the movie's 25 pictures a second (the first is due at once).
    EXPECT_GE(seconds, 13 / 25.0);
}

struct BadFileCase {
    const char* name;
    const char* contents;  // null: the file is not there
    const char* reason;    // part of the logged line
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadCameraFiles : public FileCameraTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadCameraFiles, AreNotListedAndTheLogSaysWhy) {
    const BadFileCase c = GetParam();
    // A name with "://" is passed on as it stands; other names are placed in the test folder.
    const std::string path = std::string(c.name).find("://") != std::string::npos ? c.name : inFolder(c.name);
    // Null contents create no file, while an empty string creates a file of no bytes. These are
    // separate cases with different reasons in the log.
    if (c.contents != nullptr) std::ofstream(path) << c.contents;
    std::string failure;
    EXPECT_EQ(makeFileCamera(path, failure), nullptr);
    EXPECT_FALSE(failure.empty());

    testing::internal::CaptureStderr();
    configureCameraFiles(path, "");
    // Ends the capture before anything is checked, so no failed assertion can leave stderr
    // redirected.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("back camera file " + path), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    // Cameras made from a file carry "file:" in their id, so none may be listed. A default camera
    // must exist all the same, as the next check demands.
    for (const auto& device : CaptureDevice::devices()) EXPECT_EQ(device->uniqueID().find("file:"), std::string::npos);
    ASSERT_NE(CaptureDevice::defaultDevice(), nullptr);
    configureCameraFiles("", "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadCameraFiles,
    testing::Values(BadFileCase{"missing.mp4", nullptr, "No such file"},
                    BadFileCase{"garbage.mp4", "this is not a movie at all, just some text\n", "Invalid data"},
                    BadFileCase{"empty.mp4", "", "Invalid data"},
                    // a name is a file name: FFmpeg is not let loose on URLs
                    BadFileCase{"http://127.0.0.1:9/movie.mp4", nullptr, "No such file"}));

TEST_F(FileCameraTest, ANamedPipeIsRefusedAtOnceAndTheLogSaysWhatItIs) {
    // Opening a pipe for reading normally blocks until somebody opens it for writing. The helper
    // puts a limit of three seconds on that, so a camera that opened the pipe would fail the test
    // and not hang it.
    testsupport::UnblockingFifo fifo(inFolder("pipe.mp4"), std::chrono::seconds(3));
    ASSERT_TRUE(fifo.made());
    testing::internal::CaptureStderr();
    configureCameraFiles(fifo.path(), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fifo.returnedInTime()) << "the camera waited for somebody to write into the pipe";
    // Compares the complete log, so a further line from any source would fail too.
    EXPECT_EQ(log, "The back camera file " + fifo.path() + " cannot be used: it is a named pipe, not a regular file\n");
    for (const auto& device : CaptureDevice::devices()) EXPECT_EQ(device->uniqueID().find("file:"), std::string::npos);
    configureCameraFiles("", "");
}

// A movie cut short after an index that lists all of it: what is there plays
// in a loop, and the damage is told once, not on every pass.
TEST_F(FileCameraTest, AMovieCutShortLoopsWhatItHasAndTellsOfTheDamageOnce) {
    const std::string whole = inFolder("long.mp4"), cut = inFolder("cut.mp4");
    // The index has to stand before the pictures in this movie. At the end of the file it would be
    // lost with the cut, and nothing could be played.
    ASSERT_TRUE(testsupport::writePatternMovie(whole, 30, 25, {"mp4", true}));
    ASSERT_TRUE(testsupport::writeDamagedCopy(whole, cut, testsupport::MovieDamage::CutInsideAPacket));
    // The number of pictures left is counted by a separate reader, not assumed. The limits below
    // make sure that the cut took some away and left enough to loop over.
    const std::size_t picturesThere = testsupport::readMovieFile(cut).ptsMilliseconds.size();
    ASSERT_GE(picturesThere, 10u);
    ASSERT_LT(picturesThere, 30u);

    testing::internal::CaptureStderr();
    std::string failure;
    auto camera = makeFileCamera(cut, failure);
    std::vector<std::shared_ptr<ImageBuffer>> frames;
    // A plain if and not an assertion, because the capture of stderr must be ended first. At most
    // 4 x 29 = 116 frames are asked for, about five seconds of playing, well within the limit of
    // 20.
    if (camera) frames = run(camera, SessionPreset::Preset640x480, 4 * picturesThere, 20);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(camera, nullptr) << failure;
    EXPECT_GE(frames.size(), 4 * picturesThere) << "four passes over what is there";
    // Damage reported on each of the four passes would give at least four lines, so the upper
    // limit of two catches repetition.
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_GE(lines, 1) << "the damage is told";
    EXPECT_LE(lines, 2) << "no more than FFmpeg's first error and ours:\n" << log;
    EXPECT_NE(log.find(cut), std::string::npos) << log;
}

TEST_F(FileCameraTest, NamedFilesTakeTheirPositions) {
    testing::internal::CaptureStderr();
    // The same movie may serve as both cameras. The back one is listed first and is also the
    // default.
    configureCameraFiles(movie(), movie());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto devices = CaptureDevice::devices();
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[0]->position(), CaptureDevicePositionBack);
    EXPECT_EQ(devices[0]->uniqueID(), "file:" + movie());
    EXPECT_EQ(devices[1]->position(), CaptureDevicePositionFront);
    EXPECT_EQ(devices[1]->uniqueID(), "file:" + movie());
    EXPECT_EQ(CaptureDevice::defaultDevice(), devices[0]);

    const std::string front = "--front-camera-file=" + movie();
    // The first entry stands for the program name and is counted, so the count passed is 2; the
    // closing null is not counted.
    const char* argv[] = {"app", front.c_str(), nullptr};
    // The arguments replace the earlier choice as a whole: naming just a front file also drops the
    // back file set above.
    configureCamerasFromArguments(2, argv);
    const auto afterArguments = CaptureDevice::devices();
    EXPECT_NE(afterArguments[0]->uniqueID(), "file:" + movie()) << "no back file named any more";
    ASSERT_GE(afterArguments.size(), 2u);
    EXPECT_EQ(afterArguments[1]->uniqueID(), "file:" + movie());
    configureCameraFiles("", "");
}

}  // namespace
