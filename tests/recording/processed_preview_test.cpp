/*
 * Checks the small preview picture made from each processed frame: which pixels it takes, when its
 * memory is reused and when it is shown. A frame goes from the source buffer through ingestFrame
 * and updateDestFrame into the destination buffer; a subsampled copy is then queued for the main
 * thread and reaches the registered screen once events are drained. Buffers, flags and settings
 * are globals shared with the pipeline, so the fixture resets them around each test, and buffers
 * must be allocated before a frame is sent.
 */
#include "app/recording/processed_preview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/capture/frame_buffers.h"
#include "app/recording/frame_writing.h"
#include "engine/engine.h"
#include "engine/frame_accumulator.h"
#include "platform/qt_test_application.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/fake_main_screen.h"
#include "support/frame_road.h"

namespace {

class ProcessedPreview : public testing::Test {
protected:
    void SetUp() override {
        testsupport::resetFrameRoad();
        frameAccumulator().release();
        testsupport::drainEvents();
    }
    void TearDown() override {
        // Queued refreshes run first, so that none is left to arrive after the buffers and flags
        // have been reset.
        testsupport::drainEvents();
        testsupport::resetFrameRoad();
        frameAccumulator().release();
    }

    void useSize(int width, int height) {
        // The old buffers go before the size changes, so buffers and settings never disagree about
        // the dimensions.
        releaseFrameBuffers();
        testsupport::setFrameSize(width, height);
        ASSERT_TRUE(allocateFrameBuffers());
    }

    // A picture in which every pixel differs from its neighbours, finished
    // and previewed as a frame that is not recorded.
    void previewFrame() {
        FrameBuffer& source = *sourceBuffer;
        // Pixels side by side are 4 bytes apart and so differ by about 28 in each byte. At 640
        // wide a row has 2560 bytes, and 2560 * 7 is a multiple of 256, so the first term alone
        // would repeat in every row; i / 4099 adds a slow drift down the picture.
        for (std::size_t i = 0; i < source.byteCount(); ++i) source.bytes()[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
        ingestFrame(source.bytes(), source.width, source.height, false);
        // updateDestFrame expects the writing flag to be claimed by its caller. The flag is free
        // again by the end of this helper, which is what lets a test call it twice.
        ASSERT_TRUE(pipelineFlags.claimWritingBusy());
        updateDestFrame(false);
        testsupport::drainEvents();
    }

    std::uint32_t destPixel(int x, int y) const {
        std::uint32_t word;
        // Copies the four bytes into a word without assuming alignment. On a little-endian machine
        // B, G, R, A reads as 0xAARRGGBB, the layout QImage::pixel returns.
        std::memcpy(&word, destBuffer->bytes() + (static_cast<std::size_t>(y) * destBuffer->width + x) * 4, 4);
        return word;
    }

    testsupport::FakeMainScreen screen;
};

struct SizeCase {
    int width, height;
    // The step is the frame width divided by the preview width, for example 1920 / 320 = 6, and
    // 1080 / 6 gives the height of 180.
    int previewWidth, previewHeight, step;
};

class PreviewSizes : public ProcessedPreview, public testing::WithParamInterface<SizeCase> {};

TEST_P(PreviewSizes, TakeTheTopLeftPixelOfEachCell) {
    const SizeCase& c = GetParam();
    useSize(c.width, c.height);
    testsupport::RegisteredScreen registered(screen);
    previewFrame();
    const auto previews = screen.previews();
    ASSERT_EQ(previews.size(), 1u);
    const QImage& picture = previews[0];
    EXPECT_EQ(picture.width(), c.previewWidth);
    EXPECT_EQ(picture.height(), c.previewHeight);
    EXPECT_EQ(previewBlockWords(), static_cast<std::size_t>(c.previewWidth) * c.previewHeight);
    // The picture's words are the destination's B, G, R, A bytes as they are
    // (the view does not draw alpha).
    for (auto [i, j] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{c.previewWidth - 1, c.previewHeight - 1}}) {
        EXPECT_EQ(picture.pixel(i, j) & 0xFFFFFFu, destPixel(i * c.step, j * c.step) & 0xFFFFFFu)
            << "preview pixel " << i << ", " << j;
    }
    // A plain crop of the top left corner would pass at (0, 0), but at (1, 1) the preview must
    // hold the pixel at (step, step).
    EXPECT_NE(picture.pixel(1, 1) & 0xFFFFFFu, destPixel(1, 1) & 0xFFFFFFu) << "no averaging, no other pixel";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PreviewSizes,
                         testing::Values(SizeCase{640, 480, 320, 240, 2}, SizeCase{1280, 720, 320, 180, 4},
                                         SizeCase{1920, 1080, 320, 180, 6}));

TEST_F(ProcessedPreview, TheBlockIsReplacedWhenThePixelCountChangesAndKeptOtherwise) {
    testsupport::RegisteredScreen registered(screen);
    useSize(640, 480);
    previewFrame();
    EXPECT_EQ(previewBlockWords(), 76800u);
    // The counter runs on from earlier tests, so the checks compare against this value and not
    // against fixed numbers.
    const std::size_t made = previewBlockAllocations();
    previewFrame();
    EXPECT_EQ(previewBlockAllocations(), made) << "the block of the frame before is used again";

    useSize(1280, 720);
    previewFrame();
    EXPECT_EQ(previewBlockWords(), 57600u);
    // 320 * 240 = 76800 words became 320 * 180 = 57600, so one new block was made.
    EXPECT_EQ(previewBlockAllocations(), made + 1);

    useSize(1920, 1080);
    previewFrame();
    EXPECT_EQ(previewBlockWords(), 57600u);
    EXPECT_EQ(previewBlockAllocations(), made + 1) << "both previews have 57,600 pixels";
    EXPECT_EQ(screen.previews().size(), 4u);
}

TEST_F(ProcessedPreview, WithPreviewOffAQueuedRefreshShowsNothing) {
    useSize(640, 480);
    testsupport::RegisteredScreen registered(screen);
    FrameBuffer& source = *sourceBuffer;
    ingestFrame(source.bytes(), source.width, source.height, false);
    ASSERT_TRUE(pipelineFlags.claimWritingBusy());
    updateDestFrame(false);  // queues the refresh
    // Turned off after the refresh was queued, so the setting has to be looked at again on
    // delivery.
    captureSettings.isPreview = 0;
    testsupport::drainEvents();
    EXPECT_TRUE(screen.previews().empty());
}

struct FlagCase {
    const char* name;
    bool abort, reconfiguring, emptyBuffers;
};

class RefreshRefused : public ProcessedPreview, public testing::WithParamInterface<FlagCase> {};

TEST_P(RefreshRefused, WhileThePipelineStopsOrHasNoBuffers) {
    const FlagCase& c = GetParam();
    useSize(640, 480);
    testsupport::RegisteredScreen registered(screen);
    // Posted while everything is still in order. The flags change afterwards, so the refusal must
    // happen when the main thread picks the picture up.
    postProcessedPreview(subsampleProcessedPreview(*destBuffer, 2));
    pipelineFlags.abortRequested = c.abort;
    pipelineFlags.reconfiguring = c.reconfiguring;
    if (c.emptyBuffers) releaseFrameBuffers();
    testsupport::drainEvents();
    EXPECT_TRUE(screen.previews().empty());
    testsupport::resumeFrameRoad();
}

INSTANTIATE_TEST_SUITE_P(Flags, RefreshRefused,
                         testing::Values(FlagCase{"abort", true, false, false},
                                         FlagCase{"reconfiguring", false, true, false},
                                         FlagCase{"noBuffers", false, false, true}),
                         [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// The main thread may be busy for a while: only the newest picture waits.
TEST_F(ProcessedPreview, OnlyTheNewestPictureWaitsForTheMainThread) {
    useSize(640, 480);
    testsupport::RegisteredScreen registered(screen);
    std::fill(destBuffer->bytes(), destBuffer->bytes() + destBuffer->byteCount(), std::uint8_t{10});
    postProcessedPreview(subsampleProcessedPreview(*destBuffer, 2));
    std::fill(destBuffer->bytes(), destBuffer->bytes() + destBuffer->byteCount(), std::uint8_t{20});
    // The second post comes before any event is handled, so it has to replace the waiting picture:
    // one preview arrives, with the value 20.
    postProcessedPreview(subsampleProcessedPreview(*destBuffer, 2));
    testsupport::drainEvents();
    const auto previews = screen.previews();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].pixel(5, 5) & 0xFFu, 20u);
}

TEST_F(ProcessedPreview, APictureKeepsItsPixelsWhileTheFrameBufferChanges) {
    useSize(640, 480);
    std::fill(destBuffer->bytes(), destBuffer->bytes() + destBuffer->byteCount(), std::uint8_t{30});
    const QImage picture = subsampleProcessedPreview(*destBuffer, 2);
    std::fill(destBuffer->bytes(), destBuffer->bytes() + destBuffer->byteCount(), std::uint8_t{99});
    // A QImage can be a mere view of foreign memory. Overwriting and then freeing the buffer shows
    // that the picture has pixels of its own.
    releaseFrameBuffers();
    EXPECT_EQ(picture.pixel(100, 100) & 0xFFu, 30u);
    // Each step brings its frame width to 320: 1920 / 6, 1280 / 4 and 640 / 2. When both arguments
    // are true the first one decides.
    EXPECT_EQ(previewStep(true, true), 6);
    EXPECT_EQ(previewStep(false, true), 4);
    EXPECT_EQ(previewStep(false, false), 2);
}

}  // namespace
