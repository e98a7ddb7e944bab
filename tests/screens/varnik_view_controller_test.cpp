/*
 * Drives the main screen's controller on simulated devices and checks its layout, its actions, its
 * slider and its hand-offs from other threads. CountingController leaves out the start-up, and
 * screenFor() carries out the steps the tests need by hand, in a fixed order. From there a test
 * changes the globals captureSettings and pipelineFlags, calls a controller method and reads the
 * widgets. Those globals, the current device and the device class outlive a test, so the fixture
 * resets them on both sides. Animations and queued label texts need the event loop to run before
 * their result can be seen.
 */
#include "app/screens/varnik_view_controller.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "app/recording/movie_writer_state.h"
#include "app/screens/device_table.h"
#include "app/screens/overlay_geometry.h"
#include "platform/capture/capture_session.h"
#include "platform/qt_test_application.h"
#include "platform/shell/device.h"
#include "platform/shell/user_defaults.h"
#include "platform/ui/view_alpha.h"
#include "platform/ui/view_animation.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

namespace {

// The screen without its start-up (which has tests of its own), counting the
// actions that other parts of the application fill in.
class CountingController : public VarnikViewController {
public:
    // Photo, options and play are only counted and do nothing else; the two slider actions are
    // counted and then passed on, so the band really changes.
    int photos = 0, options = 0, plays = 0, moves = 0, ends = 0;
    void viewDidLoad() override {}
    void doPhoto() override { ++photos; }
    void doOptions() override { ++options; }
    void doPlay() override { ++plays; }
    void blurSlider() override {
        ++moves;
        VarnikViewController::blurSlider();
    }
    void blurSliderEnd() override {
        ++ends;
        VarnikViewController::blurSliderEnd();
    }
};

// The idiom chooses the named profile to start from, and the size is then replaced, so idiom and
// size can be combined freely, even a pad with a phone's size.
platform::DeviceProfile profile(platform::InterfaceIdiom idiom, int width, int height) {
    platform::DeviceProfile p = platform::deviceProfileNamed(idiom == platform::InterfaceIdiom::Pad ? "pad" : "phone");
    p.landscapeSize = QSize(width, height);
    return p;
}

struct Resolution {
    int width, height;
    bool isHD, isFullHD;
};
// Tests pick from this by index: 1 is 1280x720 and 2 is 1920x1080.
constexpr Resolution resolutions[] = {{640, 480, false, false}, {1280, 720, true, false}, {1920, 1080, true, true}};

void use(const Resolution& r) {
    captureSettings.Width = r.width;
    captureSettings.Height = r.height;
    captureSettings.isHD = r.isHD;
    captureSettings.isFullHD = r.isFullHD;
}

// Fixture that gives each test its own settings file and a known set of globals. The temporary
// folder is a member, so it is removed only after TearDown has run.
class MainScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without a
        // valid folder for the stored settings.
        ASSERT_TRUE(store_.isValid());
        platform::UserDefaults::setStandardFile(store_.filePath("settings.ini").toStdString());
        captureSettings.resetToDefaults();
        pipelineFlags.recording = 0;
        pipelineFlags.writingBusy = 0;
        movieClock = 0.0f;
        isIPhone5 = 0;
        isIPad = 0;
    }
    // Also puts back the device and device class that screenFor() changed, so that the next test
    // does not inherit, say, the 4-inch phone.
    void TearDown() override {
        platform::ViewAnimation::setCompletesImmediately(false);
        platform::setCurrentDevice(platform::deviceProfileNamed("pad"));
        captureSettings.resetToDefaults();
        pipelineFlags.recording = 0;
        isIPhone5 = 0;
        isIPad = 0;
        applyDeviceClass(DeviceClass::OtherPhone);
    }

    // The screen of `device`, dressed and with a preview layer, as the start-up leaves it.
    std::unique_ptr<CountingController> screenFor(const platform::DeviceProfile& device) {
        // The order matters: the device has to be set before view() loads the interface file
        // chosen for it, and the device class has to match before the screen is dressed and the
        // preview placed. updateInterface() comes last, when the views it shows or hides exist.
        platform::setCurrentDevice(device);
        auto controller = std::make_unique<CountingController>();
        controller->view();
        applyDeviceClass(deviceClassFor(device.idiom, device.mainScreenBounds()));
        controller->dressForDevice();
        // The layer becomes a child of the image preview, which deletes it; the caller keeps no
        // ownership.
        controller->placePreview(new platform::CaptureVideoPreviewLayer(std::make_shared<platform::CaptureSession>()));
        controller->updateInterface();
        return controller;
    }

    // sendEvent delivers at once, so the slider has reacted when this returns. On release the set
    // of held buttons is empty, as it would be with a real mouse.
    void sendMouse(QWidget* target, QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    QTemporaryDir store_;
};

TEST_F(MainScreen, TheInterfaceFileFollowsTheDevice) {
    using platform::InterfaceIdiom;
    struct Case {
        platform::DeviceProfile device;
        std::uint8_t isIPhone5;
        int previewAreaLimit;  // 514 in the 4-inch phone's own file
        QSize screen;
        int pictureArea;
    };
    // The phone sizes come both upright and sideways, and both must give the same landscape screen
    // and the same file. The 320x480 phone and the pad share the limit 919, but their picture
    // areas are 426 and 919 wide.
    const Case cases[] = {
        {profile(InterfaceIdiom::Phone, 320, 568), 1, 514, {568, 320}, 514},
        {profile(InterfaceIdiom::Phone, 568, 320), 1, 514, {568, 320}, 514},
        {profile(InterfaceIdiom::Phone, 320, 480), 0, 919, {480, 320}, 426},
        {profile(InterfaceIdiom::Phone, 480, 320), 0, 919, {480, 320}, 426},
        {profile(InterfaceIdiom::Pad, 1024, 768), 0, 919, {1024, 768}, 919},
    };
    for (const Case& c : cases) {
        const auto what = ::testing::Message() << c.device.landscapeSize.width() << "x" << c.device.landscapeSize.height();
        // Cleared for each case, so that the value found afterwards was set by loading the view
        // and not left by the case before.
        isIPhone5 = 0;
        platform::setCurrentDevice(c.device);
        // Made without screenFor(), so what is found here comes from the interface file and the
        // load alone, before any dressing.
        CountingController controller;
        QWidget* view = controller.view();
        EXPECT_EQ(isIPhone5, c.isIPhone5) << what;
        EXPECT_EQ(view->size(), c.screen) << what << ": laid out in landscape";
        auto* area = view->findChild<QWidget*>("previewArea");
        // ASSERT where the pointer is used on the next line, EXPECT where only its presence
        // counts, so that one missing field does not hide the others.
        ASSERT_NE(area, nullptr) << what;
        EXPECT_EQ(area->maximumWidth(), c.previewAreaLimit) << what;
        ASSERT_NE(controller.imagePreview(), nullptr) << what;
        EXPECT_EQ(controller.imagePreview()->geometry(), QRect(0, 0, c.pictureArea, c.screen.height())) << what;
        // Every field the file connects.
        EXPECT_NE(controller.btnRec(), nullptr) << what;
        EXPECT_NE(controller.btnOptions(), nullptr) << what;
        EXPECT_NE(controller.btnPlay(), nullptr) << what;
        EXPECT_NE(controller.txtFrame(), nullptr) << what;
        ASSERT_NE(controller.txtPreview(), nullptr) << what;
        EXPECT_FALSE(controller.txtPreview()->text().isEmpty()) << what << ": its caption is the file's";
        EXPECT_NE(controller.processedPreview(), nullptr) << what;
        EXPECT_NE(controller.recordIndicator(), nullptr) << what;
        EXPECT_NE(controller.txtLength(), nullptr) << what;
        EXPECT_NE(controller.txtNext(), nullptr) << what;
        EXPECT_NE(controller.sliderBlur(), nullptr) << what;
        ASSERT_NE(controller.sliderBar(), nullptr) << what;
        EXPECT_FALSE(controller.sliderBar()->image().isNull()) << what;
        EXPECT_EQ(controller.blurLines(), nullptr) << what << ": made by the start-up";
        // The record button at the right edge, within the screen.
        const QRect rec(controller.btnRec()->mapTo(view, QPoint(0, 0)), controller.btnRec()->size());
        // The button's corner was mapped to the root view, because its own position counts from
        // its direct parent.
        EXPECT_TRUE(QRect(QPoint(0, 0), c.screen).contains(rec)) << what;
        // The button may not cover the picture: on a 568-point screen with a picture area of 514,
        // it has the remaining 54 points.
        EXPECT_GE(rec.left(), c.pictureArea) << what;
    }
}

TEST_F(MainScreen, OnThePadIsIPhone5StaysAsItWas) {
    isIPhone5 = 0;
    // A pad with exactly the 4-inch phone's size: the idiom has to win over the size, both for the
    // flag and for the file that is loaded.
    platform::setCurrentDevice(profile(platform::InterfaceIdiom::Pad, 568, 320));
    CountingController controller;
    controller.view();
    EXPECT_EQ(isIPhone5, 0);
    EXPECT_EQ(controller.view()->findChild<QWidget*>("previewArea")->maximumWidth(), 919);
}

// Ties three things together that are kept apart in the code: the preview's frame, the preview
// scales and the band lines' offset. Changing one of them without the others puts the band lines
// beside the picture's edges.
TEST_F(MainScreen, ThePictureHasTheWidthTheScalesComeFrom) {
    for (const char* name : {"pad", "phone4", "phone"}) {
        for (const Resolution& r : resolutions) {
            use(r);
            const auto device = platform::deviceProfileNamed(name);
            auto controller = screenFor(device);
            const DeviceClass kind = deviceClassFor(device.idiom, device.mainScreenBounds());
            // Full HD first, because its isHD is true as well.
            const float scale = r.isFullHD ? previewScaleFullHD : r.isHD ? previewScaleHD : previewScaleSD;
            const QRectF frame = controller->previewLayer()->geometry();
            const double aspect = static_cast<double>(r.width) / r.height;
            // Fits the video into the frame without distortion. In a frame of 919x768, a 4:3 video
            // takes the full width and is 689.25 high, which leaves 39.375 above it.
            const double width = std::min(frame.width(), frame.height() * aspect);
            const double top = (frame.height() - width / aspect) / 2.0;
            const auto what = ::testing::Message() << name << " " << r.width;
            // A scale is video pixels per point. The margin of one point is needed because frames
            // are whole points: 320 * 4 / 3 is 426.67, while a phone's picture may be 426 wide.
            EXPECT_NEAR(width, r.width / scale, 1.0) << what;
            // The offset is the free strip above the picture cut to whole points, so 39.375 has to
            // give 39.
            EXPECT_EQ(static_cast<int>(top), bandLineOffset(kind, r.isHD)) << what << ": the band lines' offset";
        }
    }
}

TEST_F(MainScreen, TheLayoutRuleOnTheFourInchPhone) {
    auto controller = screenFor(platform::deviceProfileNamed("phone4"));
    ASSERT_EQ(controller->sliderBar()->width(), 60);
    // At 640x480 the preview starts right of the 60-point slider bar and is 514 - 60 = 454 wide.
    // The grid keeps its width of 514 and moves by 30, so its middle, 30 + 257 = 287, meets the
    // preview's middle, 60 + 227 = 287.
    EXPECT_EQ(controller->previewLayer()->geometry(), QRect(60, 0, 454, 320));
    EXPECT_EQ(controller->gridLines()->geometry(), QRect(30, 0, 514, 320));
    EXPECT_EQ(controller->blurLines()->geometry(), QRect(0, 0, 514, 320));
    use(resolutions[1]);
    // New settings do not move the views by themselves; the rule has to be applied again. In HD
    // the preview takes the full 514 points from the left edge, and the grid no longer needs its
    // shift.
    controller->applyLayoutRule();
    EXPECT_EQ(controller->previewLayer()->geometry(), QRect(0, 0, 514, 320));
    EXPECT_EQ(controller->gridLines()->geometry(), QRect(0, 0, 514, 320));
}

TEST_F(MainScreen, ThePreviewLiesUnderTheBandLinesAndTheGrid) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    const QObjectList children = controller->imagePreview()->children();
    // Qt paints children in the order of this list, so the preview has to be first, or it would
    // cover the lines and the grid.
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[0], controller->previewLayer());
    EXPECT_EQ(children[1], controller->blurLines());
    EXPECT_EQ(children[2], controller->gridLines());
    EXPECT_EQ(controller->previewLayer()->orientation(), controller->interfaceOrientation());
    EXPECT_EQ(platform::alpha(controller->blurLines()), 0.0);
    EXPECT_EQ(platform::alpha(controller->gridLines()), 0.0);
}

TEST_F(MainScreen, DressedForTheDevice) {
    for (const char* name : {"pad", "phone"}) {
        auto controller = screenFor(platform::deviceProfileNamed(name));
        const bool pad = std::string(name) == "pad";
        EXPECT_TRUE(controller->view()->autoFillBackground()) << name;
        // The background is a tiled picture in the palette's window brush, and its tile width
        // tells which picture was chosen for the device.
        EXPECT_EQ(controller->view()->palette().window().texture().width(), pad ? 24 : 16) << name;
        platform::ImageView* dot = controller->recordIndicator();
        EXPECT_TRUE(dot->isAnimating()) << name;
        EXPECT_EQ(dot->animationImages().size(), 2u) << name;
        EXPECT_EQ(dot->animationDuration(), 0.5) << name;
        platform::Slider* slider = controller->sliderBlur();
        EXPECT_TRUE(slider->isVertical()) << name;
        EXPECT_GT(slider->height(), slider->width()) << name;
        // The slider stands upright, so its middle has to be compared with the bar's; the two
        // differ in width.
        EXPECT_EQ(slider->geometry().center().x(), controller->sliderBar()->geometry().center().x()) << name;
        const QPointF thumb = slider->thumbCentre();
        slider->setValue(0);
        // y grows downwards, so the thumb at value 0 must have a larger y than it had at the value
        // updateInterface() set, about 0.67.
        EXPECT_GT(slider->thumbCentre().y(), thumb.y()) << name << ": the minimum at the bottom";
    }
}

TEST_F(MainScreen, TheFileWiresTheActions) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    controller->view()->show();
    // Clicks go through the connections made by the interface file; a missing one leaves its
    // counter at 0.
    controller->btnRec()->click();
    controller->btnOptions()->click();
    controller->btnPlay()->click();
    EXPECT_EQ(controller->photos, 1);
    EXPECT_EQ(controller->options, 1);
    EXPECT_EQ(controller->plays, 1);

    platform::Slider* slider = controller->sliderBlur();
    const QPointF thumb = slider->thumbCentre();
    sendMouse(slider, QEvent::MouseButtonPress, thumb);
    sendMouse(slider, QEvent::MouseMove, thumb + QPointF(0, 20));
    sendMouse(slider, QEvent::MouseMove, thumb + QPointF(0, 40));
    sendMouse(slider, QEvent::MouseButtonRelease, thumb + QPointF(0, 40));
    EXPECT_EQ(controller->ends, 1);
    EXPECT_EQ(controller->moves, 2) << "each move changes the value; the press on the thumb does not";
    // The thumb has moved with the first drag, so its place is asked for again. The release lies
    // far to the side of the slider, and it must still end the drag, or the band would not be
    // saved.
    sendMouse(slider, QEvent::MouseButtonPress, slider->thumbCentre());
    sendMouse(slider, QEvent::MouseMove, QPointF(200, 250));
    sendMouse(slider, QEvent::MouseButtonRelease, QPointF(200, 250));
    EXPECT_EQ(controller->ends, 2) << "released outside the slider";
    // The default size is 640x480, so the drag changes BlurDist, whose default is 160.
    EXPECT_LT(captureSettings.BlurDist, 160.0f) << "dragged down, a narrower blur";
}

TEST_F(MainScreen, TheTwoStatesWithAndWithoutPreview) {
    auto controller = screenFor(platform::deviceProfileNamed("phone4"));
    // isVisible() is true only if the parents are shown too, so the view has to be on screen for
    // the checks below.
    controller->view()->show();
    for (const bool preview : {true, false}) {
        for (const bool recording : {false, true}) {
            captureSettings.isPreview = preview;
            pipelineFlags.recording = recording;
            controller->updateInterface();
            const auto what = ::testing::Message() << "preview " << preview << " recording " << recording;
            EXPECT_EQ(controller->btnOptions()->isEnabled(), !recording) << what;
            // The one label that needs both states: it shows only while recording with the preview
            // on.
            EXPECT_EQ(controller->txtFrame()->isVisible(), recording && preview) << what;
            EXPECT_EQ(controller->txtPreview()->isVisible(), preview) << what;
            EXPECT_EQ(controller->processedPreview()->isVisible(), preview) << what;
            EXPECT_EQ(controller->txtLength()->isVisible(), recording) << what;
            EXPECT_EQ(controller->recordIndicator()->isVisible(), recording) << what;
            EXPECT_EQ(controller->txtNext()->isVisible(), recording) << what;
            // isHidden() asks for the view's own flag, whatever its parents do. The band lines are
            // taken away while recording.
            EXPECT_EQ(controller->blurLines()->isHidden(), recording) << what;
            // The grid setting is still off here, so the grid stays hidden in each of the four
            // combinations.
            EXPECT_TRUE(controller->gridLines()->isHidden()) << what;
            EXPECT_EQ(platform::alpha(controller->gridLines()), 0.0) << what;
            EXPECT_TRUE(controller->btnRec()->isEnabled()) << what;
        }
    }
    // The loop has ended with the preview off and recording on, so this also shows that the grid
    // does not depend on either of them.
    captureSettings.isShowGrid = 1;
    // Counted before the update, so that the wait below proves a new draw and not an earlier one.
    const int draws = controller->gridLines()->drawCount();
    controller->updateInterface();
    EXPECT_TRUE(controller->gridLines()->isVisible());
    EXPECT_EQ(platform::alpha(controller->gridLines()), 1.0);
    EXPECT_TRUE(testsupport::runUntil([&] { return controller->gridLines()->drawCount() == draws + 1; }))
        << "asked to redraw";
}

TEST_F(MainScreen, TheSliderShowsTheBandOfTheCurrentSize) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    for (const Resolution& r : resolutions) {
        use(r);
        // Moved away first, so that the value found afterwards must have been written by
        // updateInterface().
        controller->sliderBlur()->setValue(0);
        controller->updateInterface();
        // The slider's value is the band depth divided by half the height: 160 / 240, 240 / 360
        // and 360 / 540 are each two thirds.
        EXPECT_NEAR(controller->sliderBlur()->value(), 0.6667f, 0.00005f) << r.width;
    }
    // The loop left full HD set; 540 is half of 1080, so the slider stands at its end.
    captureSettings.BlurDistFullHD = 540;
    controller->updateInterface();
    EXPECT_EQ(controller->sliderBlur()->value(), 1.0f);
}

TEST_F(MainScreen, MovingTheSliderSetsTheBandAndSavesItAtTheEnd) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    controller->view()->show();
    use(resolutions[2]);
    controller->updateInterface();
    controller->sliderBlur()->setValue(0.5f);
    // Setting the value in code does not run the action, so it is called by hand, as a drag would
    // do. 0.5 * 540 = 270 goes to the full HD field, and the other two keep their defaults.
    controller->blurSlider();
    EXPECT_EQ(captureSettings.BlurDistFullHD, 270.0f);
    EXPECT_EQ(captureSettings.BlurDistHD, 240.0f);
    EXPECT_EQ(captureSettings.BlurDist, 160.0f);
    EXPECT_EQ(platform::alpha(controller->blurLines()), 1.0) << "the lines follow the slider";
    EXPECT_EQ(platform::alpha(controller->gridLines()), 0.0);
    EXPECT_TRUE(controller->blurLines()->needsDisplay());
    platform::UserDefaults& store = platform::UserDefaults::standard();
    EXPECT_FALSE(store.floatValue("BlurDistFullHD").has_value()) << "not saved while moving";

    controller->blurSliderEnd();
    // The end of the drag writes the other sizes too, not just the one that changed: BlurDist is
    // stored with its untouched 160.
    EXPECT_EQ(store.floatValue("BlurDistFullHD"), 270.0f);
    EXPECT_EQ(store.floatValue("BlurDist"), 160.0f);
    // Ending the drag fades the lines out and the grid in. The alphas are read once both
    // animations are over.
    ASSERT_TRUE(testsupport::runUntil([] { return platform::ViewAnimation::runningCount() == 0; }));
    EXPECT_EQ(platform::alpha(controller->blurLines()), 0.0) << "faded out";
    EXPECT_EQ(platform::alpha(controller->gridLines()), 1.0) << "faded in";
    EXPECT_FALSE(controller->gridLines()->isVisible()) << "but shown only with isShowGrid";
}

// Each release raises the grid's alpha, so only the hidden flag keeps it off the screen. Three
// rounds check this after the move, after the release and after the next update.
TEST_F(MainScreen, WithoutTheGridSettingTheGridNeverShows) {
    auto controller = screenFor(platform::deviceProfileNamed("pad"));
    controller->view()->show();
    GridDrawingView* grid = controller->gridLines();
    for (int round = 0; round < 3; ++round) {
        controller->sliderBlur()->setValue(0.2f * round);
        controller->blurSlider();
        EXPECT_FALSE(grid->isVisible());
        controller->blurSliderEnd();
        EXPECT_FALSE(grid->isVisible());
        testsupport::runUntil([] { return platform::ViewAnimation::runningCount() == 0; });
        controller->updateInterface();
        EXPECT_FALSE(grid->isVisible());
    }
}

TEST_F(MainScreen, LabelsAreSetOnTheMainThreadWithoutTheCallerWaiting) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    movieClock = 2.5f;
    // The main thread stands in join() while the worker calls, so a call that waited for the main
    // thread would block both for good.
    std::thread worker([&] {
        controller->updateFrameTime(57);
        controller->updateNextFrameText(1.234f);
    });
    worker.join();
    EXPECT_EQ(controller->txtFrame()->text(), "processed in 0 ms") << "the worker returned first";
    // The text queued last is the one waited for; once it is there, the frame time queued before
    // it has arrived as well. 1.234 is shown with two decimals.
    ASSERT_TRUE(testsupport::runUntil([&] { return controller->txtNext()->text() == "Next frame in 1.23 sec."; }));
    EXPECT_EQ(controller->txtFrame()->text(), "processed in 57 ms");
    // The length comes from movieClock, not from an argument of either call.
    EXPECT_EQ(controller->txtLength()->text(), "2.50 sec.");
    // A negative time clears the label, while 0 is still a time and is shown as 0.00. The calls
    // are carried out in order, so the later one wins.
    controller->updateNextFrameText(-1.0f);
    controller->updateNextFrameText(0.0f);
    ASSERT_TRUE(testsupport::runUntil([&] { return controller->txtNext()->text() == "Next frame in 0.00 sec."; }));
    controller->updateNextFrameText(-1.0f);
    ASSERT_TRUE(testsupport::runUntil([&] { return controller->txtNext()->text().isEmpty(); }));

    // Texts still queued when the controller goes are dropped.
    controller->updateFrameTime(99);
    controller->updateNextFrameText(3.0f);
    controller.reset();
    // Running the event loop now is the actual check: a text that still reached the destroyed
    // controller would touch freed memory here.
    testsupport::drainEvents();
}

TEST_F(MainScreen, RotationOnlyBetweenTheLandscapes) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    EXPECT_TRUE(controller->shouldAutorotate());
    // 1 and 2 are the portrait orientations, 3 and 4 the landscape ones.
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(2));
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(3));
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(4));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(controller->attemptRotationToInterfaceOrientation(1));
    EXPECT_FALSE(controller->attemptRotationToInterfaceOrientation(2));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Orientation changed"), std::string::npos) << log;
    // A refused turn must leave the layer at 3, where it started, and write nothing to the log.
    EXPECT_EQ(controller->previewLayer()->orientation(), 3);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(controller->attemptRotationToInterfaceOrientation(4));
    log = testing::internal::GetCapturedStderr();
    // Compared as a whole, so a second line or a repeated message fails too.
    EXPECT_EQ(log, "Orientation changed\n");
    EXPECT_EQ(controller->previewLayer()->orientation(), 4);
    EXPECT_EQ(controller->interfaceOrientation(), 4);
    // Read through the base class as well, since other parts know the screen only as a
    // MainScreenLink.
    const MainScreenLink& link = *controller;
    EXPECT_EQ(link.interfaceOrientation(), 4);
}

TEST_F(MainScreen, TheLinkSidePreviewAndFrameHandOff) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    controller->showProcessedPreview(picture);
    EXPECT_EQ(controller->processedPreview()->image(), picture);
    // The flag has to be claimed first, as it is before a frame is handed over; otherwise the 0
    // below would prove nothing. updateDestFrame() gives it back, so the next frame can claim it.
    ASSERT_TRUE(pipelineFlags.claimWritingBusy());
    controller->updateDestFrame(true);
    EXPECT_EQ(pipelineFlags.writingBusy, 0);
}

TEST_F(MainScreen, AMemoryWarningFreesNothingDestructionReleasesTheOverlays) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    controller->didReceiveMemoryWarning();
    EXPECT_NE(controller->blurLines(), nullptr);
    EXPECT_NE(controller->gridLines(), nullptr);
    EXPECT_NE(controller->imagePreview(), nullptr);
    // A QPointer turns null when its object is destroyed, so these can be asked after the
    // controller is gone.
    QPointer<LineDrawingView> lines = controller->blurLines();
    QPointer<GridDrawingView> grid = controller->gridLines();
    QPointer<QWidget> view = controller->view();
    // Set by hand, because the start-up is left out here. The destructor has to clear it, or other
    // threads would go on using a dead controller.
    mainViewController = controller.get();
    controller.reset();
    EXPECT_TRUE(lines.isNull());
    EXPECT_TRUE(grid.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(mainViewController.load(), nullptr) << "the frame road no longer finds it";
}

TEST_F(MainScreen, TheScreenShowsTheBandLinesWhileTheSliderMoves) {
    auto controller = screenFor(platform::deviceProfileNamed("phone"));
    QWidget* view = controller->view();
    view->show();
    // 160 of 240 is the default depth, so the lines fall on the same rows as in the overlay view's
    // own test.
    controller->sliderBlur()->setValue(160.0f / 240.0f);
    controller->blurSlider();
    // Moving the slider only marks the lines for a redraw, so the picture is taken after they have
    // drawn at least once.
    ASSERT_TRUE(testsupport::runUntil([&] { return controller->blurLines()->drawCount() >= 1; }));
    const QImage shot = view->grab().toImage();
    // 640x480 on the small phone: lines 106.5 points from the picture's edges,
    // drawn right of the slider bar over the (black) preview.
    EXPECT_EQ(shot.pixelColor(100, 106), QColor(255, 0, 0));
    // 100 is a multiple of 4 and so the start of a red dash in the 2 on, 2 off pattern. The row is
    // 320 - 106.5 = 213.5 cut down.
    EXPECT_EQ(shot.pixelColor(100, 213), QColor(255, 0, 0));
    // Between the two lines nothing is drawn: the band is shown by its edges and not filled.
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(0, 0, 0));
}

}  // namespace
