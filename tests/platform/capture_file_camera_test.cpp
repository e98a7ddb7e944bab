#include "platform/capture/file_camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/capture/camera_lineup.h"
#include "platform/capture/capture_session.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// A short 4:3 movie: red left half, blue right half, a green band along the
// top eighth, made with the FFmpeg libraries so the tests need no tool.
bool writeMovie(const std::string& path, int frames, int fps) {
    constexpr int w = 160, h = 120;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    enc->time_base = {1, fps};
    enc->framerate = {fps, 1};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = 3;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 2;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    stream->time_base = enc->time_base;
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    frame->format = enc->pix_fmt;
    frame->width = w;
    frame->height = h;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (ok && avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
    };
    for (int i = 0; ok && i < frames; ++i) {
        ok = av_frame_make_writable(frame) >= 0;
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool band = y < h / 8, left = x < w / 2;
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(band ? 145 : left ? 81 : 41);
                if (x % 2 == 0 && y % 2 == 0) {
                    frame->data[1][y / 2 * frame->linesize[1] + x / 2] = static_cast<uint8_t>(band ? 54 : left ? 90 : 240);
                    frame->data[2][y / 2 * frame->linesize[2] + x / 2] = static_cast<uint8_t>(band ? 34 : left ? 240 : 110);
                }
            }
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    if (ok) avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

class FileCameraTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("capture_file_camera_test_" + std::to_string(::getpid())));
        fs::create_directories(*folder_);
        movieOk_ = writeMovie(movie(), 6, 25);
    }
    static void TearDownTestSuite() {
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
    while (keeper.count() < frames && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.stopRunning();
    return keeper.frames;
}

struct Pixel {
    int b, g, r;
};
Pixel at(const ImageBuffer& image, int x, int y) {
    image.lockBaseAddress();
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
    const Pixel left = at(image, w / 4, h * 3 / 4), right = at(image, w * 3 / 4, h * 3 / 4);
    EXPECT_GT(left.r, left.b + 100) << "red on the left";
    EXPECT_GT(right.b, right.r + 100) << "blue on the right";
    const Pixel band = at(image, w / 4, c.greenRow), below = at(image, w / 4, c.plainRow);
    EXPECT_GT(band.g, band.r + 60) << "green band at the top";
    EXPECT_GT(below.r, below.g + 60) << "no stretching: the band is only as tall as cropping leaves it";
    image.lockBaseAddress();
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
    const auto start = std::chrono::steady_clock::now();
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
    const std::string path = std::string(c.name).find("://") != std::string::npos ? c.name : inFolder(c.name);
    if (c.contents != nullptr) std::ofstream(path) << c.contents;
    std::string failure;
    EXPECT_EQ(makeFileCamera(path, failure), nullptr);
    EXPECT_FALSE(failure.empty());

    testing::internal::CaptureStderr();
    configureCameraFiles(path, "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("back camera file " + path), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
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

TEST_F(FileCameraTest, NamedFilesTakeTheirPositions) {
    testing::internal::CaptureStderr();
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
    const char* argv[] = {"app", front.c_str(), nullptr};
    configureCamerasFromArguments(2, argv);
    const auto afterArguments = CaptureDevice::devices();
    EXPECT_NE(afterArguments[0]->uniqueID(), "file:" + movie()) << "no back file named any more";
    ASSERT_GE(afterArguments.size(), 2u);
    EXPECT_EQ(afterArguments[1]->uniqueID(), "file:" + movie());
    configureCameraFiles("", "");
}

}  // namespace
