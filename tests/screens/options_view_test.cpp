/*
 * Drives a loaded options screen the way a user would and checks what reaches the global settings,
 * the pending resolution, the pipeline flags and the owner. Most actions write their setting at
 * once, while resolution and drag shutter changes are queued as rebuilds that the owner carries
 * out when events are drained. Saving to the settings store happens after the screen is hidden,
 * again through the queue. The fixture resets the shared globals around each test, and the
 * recording owner notes the calls it receives, so that tests can check their order before and
 * after a drain.
 */
#include "app/screens/options_view.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/camera_capabilities.h"
#include "app/capture/pending_resolution.h"
#include "app/screens/options_tables.h"
#include "app/screens/review_page.h"
#include "platform/qt_test_application.h"
#include "screens/recording_options_owner.h"
#include "platform/shell/device.h"
#include "platform/shell/user_defaults.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

namespace {

using platform::UserDefaults;

// One device as the screen sees it: the interface file to load and the two global flags that go
// with it.
struct Device {
    const char* file;
    bool pad;
    bool phone4;
};
const Device pad{"options-iPad", true, false};
const Device phone4{"options-iPhone5", false, true};
const Device phone{"options", false, false};

// Owns the screen and all it needs, and puts the process-wide state back so that tests do not
// influence one another.
class OptionsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        captureSettings.resetToDefaults();
        pipelineFlags.abortRequested = 0;
        // An empty value lets a test tell an untouched pending resolution by its width of 0.
        pendingResolution = {};
        // Starts with no camera ability at all; a test that needs one switches it on itself.
        supports720p = supports1080p = hasFrontCamera = frontSupports720p = 0;
        platform::setProximityMonitoringEnabled(false);
        useDevice(phone4);
        // The store lives in a temporary folder of this test, so keys are absent until the code
        // under test saves them, and the folder goes away with the fixture.
        storePath = folder.filePath("settings.ini").toStdString();
        UserDefaults::setStandardFile(storePath);
    }
    void TearDown() override {
        // The screen goes first, while its owner and main screen still exist. The drain then runs
        // whatever it left queued, which would otherwise run in the middle of a later test. The
        // globals are reset last because such queued work may still write them.
        screen.reset();
        testsupport::drainEvents();
        captureSettings.resetToDefaults();
        pipelineFlags.abortRequested = 0;
        isIPad = isIPhone5 = 0;
        supports720p = supports1080p = hasFrontCamera = frontSupports720p = 0;
        platform::setProximityMonitoringEnabled(false);
    }

    void useDevice(const Device& device) {
        isIPad = device.pad;
        isIPhone5 = device.phone4;
    }

    // Creates the screen for the current device and loads its view, as the
    // main screen does when it first appears.
    OptionsView& open(const Device& device) {
        useDevice(device);
        // Replaces any earlier screen, so a reference from a previous call is dead after this
        // line. Tests that open in a loop take a new reference on each pass.
        screen = std::make_unique<OptionsView>(device.file, &owner);
        // An ASSERT returns without a value and so does not compile in a function that returns a
        // reference; hence EXPECT.
        EXPECT_NE(screen->loadView(&mainScreen), nullptr) << device.file;
        return *screen;
    }

    // The owner and the main screen are declared before the screen and are therefore destroyed
    // after it, as the screen holds on to both.
    RecordingOptionsOwner owner;
    QWidget mainScreen;
    std::unique_ptr<OptionsView> screen;
    QTemporaryDir folder;
    std::string storePath;
};

// The three interval controls show one setting between them, so they are read together:
// milliseconds, seconds, minutes, with -1 for a control with nothing selected.
std::vector<int> selections(OptionsView& s) {
    return {s.controlIntervalMS()->selectedSegmentIndex(), s.controlIntervalS()->selectedSegmentIndex(),
            s.controlIntervalM()->selectedSegmentIndex()};
}

TEST_F(OptionsViewTest, StoredIntervalSelectsOneSegmentAndIsCorrectedInMemoryOnly) {
    struct Case {
        std::int32_t stored;
        std::vector<int> segments;  // milliseconds, seconds, minutes
        std::int32_t after;
    };
    const Case cases[] = {
        {40000, {-1, 9, -1}, 40000}, {30000, {-1, 8, -1}, 30000}, {1000, {-1, 0, -1}, 1000},
        {3600000, {-1, -1, 9}, 3600000}, {0, {0, -1, -1}, 0},    {250, {5, -1, -1}, 500},
        {1500, {5, -1, -1}, 500},    {-100, {5, -1, -1}, 500},
    };
    for (const Case& c : cases) {
        // Stored before the screen is opened, because loading the view is what reads the interval
        // and corrects it.
        captureSettings.Interval = c.stored;
        OptionsView& s = open(phone);
        EXPECT_EQ(selections(s), c.segments) << c.stored;
        EXPECT_EQ(captureSettings.Interval.get(), c.after) << c.stored;
    }
    // Of the values above, 250, 1500 and -100 were corrected to 500, yet the store must still have
    // no such key.
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("Interval")) << "a correction is not saved by loading";
}

TEST_F(OptionsViewTest, StoredRateSelectsASegment) {
    // Reads as stored rate, then segment and rate afterwards: 20 has no segment and becomes 24 at
    // segment 5, while 25.9 keeps its fraction at segment 6.
    const std::pair<float, std::pair<int, float>> cases[] = {
        {20.0f, {5, 24.0f}}, {60.0f, {9, 60.0f}}, {25.9f, {6, 25.9f}}, {24.5f, {5, 24.5f}}};
    for (const auto& [stored, expected] : cases) {
        captureSettings.MovieFPS = stored;
        OptionsView& s = open(phone);
        EXPECT_EQ(s.controlFPS()->selectedSegmentIndex(), expected.first) << stored;
        EXPECT_EQ(captureSettings.MovieFPS.get(), expected.second) << stored;
    }
}

TEST_F(OptionsViewTest, FrontHDSelectsItsSegmentOnlyOnTheFourInchPhone) {
    captureSettings.isFront = 1;
    captureSettings.isHD = 1;
    captureSettings.Width = 1280;
    captureSettings.Height = 720;
    // The pad and the plain phone have no fifth segment, so the same settings show as segment 0
    // there.
    const std::pair<Device, int> cases[] = {{phone4, 4}, {pad, 0}, {phone, 0}};
    for (const auto& [device, segment] : cases) {
        EXPECT_EQ(open(device).controlResolution()->selectedSegmentIndex(), segment) << device.file;
        EXPECT_EQ(captureSettings.isFront, 1) << "the setting itself stays";
        EXPECT_EQ(captureSettings.isHD, 1);
    }
}

TEST_F(OptionsViewTest, ControlsStartFromTheSettings) {
    captureSettings.Blur = 0.3f;
    // 1.1 would snap to 1.0 if the slider were released there. It must still read 1.1 below:
    // loading shows the stored value and does not snap it.
    captureSettings.Saturation = 1.1f;
    captureSettings.Noise = 2.0f;
    captureSettings.Vignette = 0.5f;
    // On and off are mixed so that a switch reading another one's setting is likely to show up.
    captureSettings.isPreview = 0;
    captureSettings.isShowGrid = 1;
    captureSettings.isLockFocus = 0;
    captureSettings.isLockExposure = 1;
    captureSettings.isLockWhiteBalance = 0;
    captureSettings.isDragShutter = 1;
    captureSettings.isProximity = 1;
    OptionsView& s = open(phone4);
    EXPECT_EQ(s.sliderBlur()->value(), 0.3f);
    EXPECT_EQ(s.sliderColor()->value(), 1.1f);
    EXPECT_EQ(s.sliderNoise()->value(), 2.0f);
    EXPECT_EQ(s.sliderVignette()->value(), 0.5f);
    EXPECT_FALSE(s.switchLive()->isOn());
    EXPECT_TRUE(s.switchGrid()->isOn());
    EXPECT_FALSE(s.switchLockFocus()->isOn());
    EXPECT_TRUE(s.switchLockExposure()->isOn());
    EXPECT_FALSE(s.switchLockWhiteBalance()->isOn());
    EXPECT_TRUE(s.switchShutter()->isOn());
    EXPECT_TRUE(s.switchProximity()->isOn());
    EXPECT_TRUE(s.scrollView()->isScrollEnabled());
    // Read before updateSettings, so the view still has the full size from its file and the
    // content size must equal it.
    EXPECT_EQ(s.scrollView()->contentSize(), s.view()->size()) << "the whole panel, as the file draws it";
}

TEST_F(OptionsViewTest, IntervalControlsClearOneAnother) {
    OptionsView& s = open(phone4);
    struct Step {
        platform::SegmentedControl* control;
        int segment;
        std::int32_t interval;
        std::vector<int> segments;
    };
    // The steps run on one screen, each starting from the selection the previous one left. Step
    // two, for example, must clear seconds segment 9 while it selects milliseconds segment 0.
    const Step steps[] = {
        {s.controlIntervalS(), 9, 40000, {-1, 9, -1}},
        {s.controlIntervalMS(), 0, 0, {0, -1, -1}},
        {s.controlIntervalM(), 5, 600000, {-1, -1, 5}},
        {s.controlIntervalM(), 9, 3600000, {-1, -1, 9}},
        {s.controlIntervalMS(), 3, 300, {3, -1, -1}},
    };
    for (const Step& step : steps) {
        step.control->selectByUser(step.segment);  // as a tap: the file wires the action
        EXPECT_EQ(captureSettings.Interval.get(), step.interval) << step.segment;
        EXPECT_EQ(selections(s), step.segments) << step.segment;
    }
    // A sender with no selection keeps the interval but still clears the others.
    s.controlIntervalS()->setSelectedSegmentIndex(-1);
    // setSelectedSegmentIndex does not send the action, so it is called directly. The interval
    // stays at 300 from the last step, but milliseconds segment 3 is cleared, which leaves all
    // three at -1.
    s.intervalS(s.controlIntervalS());
    EXPECT_EQ(captureSettings.Interval.get(), 300);
    EXPECT_EQ(selections(s), (std::vector<int>{-1, -1, -1}));
}

TEST_F(OptionsViewTest, RateSegmentSetsMovieRate) {
    OptionsView& s = open(phone);
    s.controlFPS()->selectByUser(6);
    EXPECT_EQ(captureSettings.MovieFPS.get(), 25.0f);
    s.controlFPS()->selectByUser(0);
    EXPECT_EQ(captureSettings.MovieFPS.get(), 2.0f);
}

TEST_F(OptionsViewTest, EffectSlidersSnapAndSwitchTheirEffect) {
    OptionsView& s = open(phone4);
    // Ties a slider to the two settings it drives: the strength and the flag that switches the
    // effect on.
    struct Slider {
        const char* name;
        platform::Slider* control;
        Relaxed<float>* value;
        Relaxed<std::uint8_t>* on;
    };
    const Slider sliders[] = {
        {"blur", s.sliderBlur(), &captureSettings.Blur, &captureSettings.isBlur},
        {"colour", s.sliderColor(), &captureSettings.Saturation, &captureSettings.isSaturation},
        {"vignette", s.sliderVignette(), &captureSettings.Vignette, &captureSettings.isVignette},
    };
    const std::pair<float, float> cases[] = {{0.05f, 0.0f}, {0.45f, 0.5f}, {0.6f, 0.5f},  {0.95f, 1.0f},
                                             {1.1f, 1.0f},  {0.75f, 0.75f}, {0.3f, 0.3f}, {1.2f, 1.2f}};
    for (const Slider& slider : sliders) {
        for (const auto& [released, snapped] : cases) {
            // setValue only moves the thumb; the action runs on the signal emitted next.
            slider.control->setValue(released);
            emit slider.control->valueChanged();  // as a drag sends it
            EXPECT_EQ(slider.control->value(), snapped) << slider.name << " " << released << ": the thumb jumps";
            EXPECT_EQ(slider.value->get(), snapped) << slider.name << " " << released;
            // The flag follows the snapped value, not the released one: 0.05 snaps to 0 and so
            // switches the effect off.
            EXPECT_EQ(slider.on->get(), snapped > 0.0f ? 1 : 0) << slider.name << " " << released;
        }
    }
    EXPECT_EQ(pipelineFlags.abortRequested, 0) << "only the noise slider stops the frame work";
}

TEST_F(OptionsViewTest, NoiseSnapsToLevelsAndStopsTheFrameWorkOnEveryChange) {
    OptionsView& s = open(phone4);
    // 0.4, 1.5 and 1.2 all give level 1 in a row, so the passes for 1.5 and 1.2 cover a release
    // that leaves the level unchanged.
    const std::pair<float, float> cases[] = {{0.39f, 0.0f}, {0.4f, 1.0f}, {1.5f, 1.0f}, {1.2f, 1.0f}, {1.51f, 2.0f}};
    for (const auto& [released, level] : cases) {
        // Cleared on each pass, or the first change would hide that a later one failed to set it.
        pipelineFlags.abortRequested = 0;
        s.sliderNoise()->setValue(released);
        emit s.sliderNoise()->valueChanged();
        EXPECT_EQ(s.sliderNoise()->value(), level) << released;
        EXPECT_EQ(captureSettings.Noise.get(), level) << released;
        EXPECT_EQ(captureSettings.isNoise, level > 0.0f ? 1 : 0) << released;
        EXPECT_EQ(pipelineFlags.abortRequested, 1) << released << ", even when the level stays";
    }
}

TEST_F(OptionsViewTest, SwitchesWriteTheirSettings) {
    OptionsView& s = open(phone);
    struct Case {
        platform::Switch* control;
        Relaxed<std::uint8_t>* setting;
    };
    // The drag shutter switch is left out because it does not write its setting itself; it queues
    // a rebuild.
    const Case cases[] = {
        {s.switchLive(), &captureSettings.isPreview},          {s.switchGrid(), &captureSettings.isShowGrid},
        {s.switchLockFocus(), &captureSettings.isLockFocus},   {s.switchLockExposure(), &captureSettings.isLockExposure},
        {s.switchLockWhiteBalance(), &captureSettings.isLockWhiteBalance},
        {s.switchProximity(), &captureSettings.isProximity},
    };
    for (const Case& c : cases) {
        // Two flips cover both directions and leave the switch as it was.
        for (int flip = 0; flip < 2; ++flip) {
            c.control->flipByUser();
            EXPECT_EQ(c.setting->get(), c.control->isOn() ? 1 : 0) << c.control->objectName().toStdString();
        }
    }
    // None of these switches may ask the owner for a rebuild or a refresh.
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(OptionsViewTest, ProximityFollowsTheSwitchAtOnce) {
    OptionsView& s = open(phone4);
    s.switchProximity()->flipByUser();
    EXPECT_TRUE(platform::isProximityMonitoringEnabled()) << "before the screen closes";
    EXPECT_EQ(captureSettings.isProximity, 1);
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("isProximity")) << "and before anything is saved";
    s.switchProximity()->flipByUser();
    EXPECT_FALSE(platform::isProximityMonitoringEnabled());
}

// Each queued rebuild carries the state of the switch at the time of its flip. Two quick flips
// therefore give on and then off, not the final state twice.
TEST_F(OptionsViewTest, DragShutterFlipsQueueRebuildsInOrder) {
    OptionsView& s = open(phone4);
    s.switchShutter()->flipByUser();
    s.switchShutter()->flipByUser();
    EXPECT_TRUE(owner.calls.empty()) << "queued, not run inside the action";
    EXPECT_EQ(captureSettings.isDragShutter, 0) << "only the rebuild stores it";
    testsupport::drainEvents();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"reInitShutter(on)", "reInitShutter(off)"}));
    // The recording owner stores nothing here, so the setting is still 0 and the switch must show
    // that.
    EXPECT_FALSE(s.switchShutter()->isOn());
}

TEST_F(OptionsViewTest, FrontHDSegmentHandsItsSizeToTheRebuild) {
    // The abilities have to be set before updateSettings, which enables the segments from them.
    hasFrontCamera = 1;
    frontSupports720p = 1;
    OptionsView& s = open(phone4);
    s.updateSettings();
    s.controlResolution()->selectByUser(4);
    // The choice waits in pendingResolution while the settings keep 640 by 480. The frame size in
    // force thus stays consistent until the rebuild takes the new one over.
    EXPECT_EQ(pendingResolution.width, 1280);
    EXPECT_EQ(pendingResolution.height, 720);
    EXPECT_EQ(pendingResolution.isHD, 1);
    EXPECT_EQ(pendingResolution.isFullHD, 0);
    EXPECT_EQ(pendingResolution.isFront, 1);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"showWaitView"})) << "the wait view at once, the rebuild later";
    EXPECT_EQ(captureSettings.Width.get(), 640);
    EXPECT_EQ(captureSettings.Height.get(), 480);
    EXPECT_EQ(captureSettings.isFront, 0);
    testsupport::drainEvents();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"showWaitView", "reInit"}));
}

// A rebuild either puts the choice in force or falls back to the previous
// one; the open screen then shows what is in force.
TEST_F(OptionsViewTest, AfterARebuildTheControlsShowWhatIsInForce) {
    supports720p = supports1080p = 1;
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "the rebuild takes the choice" : "the rebuild falls back");
        // The first pass leaves full HD and the drag shutter in the settings, so the second needs
        // a fresh start.
        captureSettings.resetToDefaults();
        // Captured by value, because the owner keeps the callback beyond the pass in which takes
        // exists.
        owner.onReInit = [takes] {
            if (!takes) return;
            captureSettings.Width = 1920;
            captureSettings.Height = 1080;
            captureSettings.isFullHD = 1;
        };
        owner.onReInitShutter = [takes](bool on) {
            if (takes) captureSettings.isDragShutter = on;
        };
        OptionsView& s = open(phone4);
        s.updateSettings();
        const int vga = s.controlResolution()->selectedSegmentIndex();
        const int fullHD = options::resolutionSegmentFor(false, true, false, true);
        // If both were the same segment, the check after the rebuild could not tell taking the
        // choice from falling back.
        ASSERT_NE(vga, fullHD);
        s.controlResolution()->selectByUser(fullHD);
        s.switchShutter()->flipByUser();
        // Runs both rebuilds, after which the controls are set again from the settings: segment 2
        // and on if the callbacks stored the choice, otherwise the segment and switch state from
        // before.
        testsupport::drainEvents();
        EXPECT_EQ(s.controlResolution()->selectedSegmentIndex(), takes ? fullHD : vga);
        EXPECT_EQ(s.switchShutter()->isOn(), takes);
    }
}

// A rebuild queued by a screen that is gone by the time it runs still runs,
// and touches nothing of that screen.
TEST_F(OptionsViewTest, ARebuildOutlivingTheScreenTouchesNothingOfIt) {
    OptionsView& s = open(phone4);
    s.switchShutter()->flipByUser();
    // The rebuild is still queued when the screen is destroyed, and from here on s refers to
    // nothing. What can still be checked is the owner, which outlives the screen.
    screen.reset();
    testsupport::drainEvents();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"reInitShutter(on)"}));
}

TEST_F(OptionsViewTest, ResolutionWithoutSelectionDoesNothing) {
    OptionsView& s = open(phone4);
    // Changes the index without sending the action, so the handler is called by hand with a
    // control that has no selection, then with no sender at all.
    s.controlResolution()->setSelectedSegmentIndex(-1);
    s.resolution(s.controlResolution());
    s.resolution(nullptr);
    testsupport::drainEvents();
    EXPECT_TRUE(owner.calls.empty());
    // Still the empty value from SetUp: no size may be handed over without a selection.
    EXPECT_EQ(pendingResolution.width, 0);
}

TEST_F(OptionsViewTest, HD720GoesThroughTheRebuildWithTheCurrentCamera) {
    captureSettings.isFront = 1;
    captureSettings.isFullHD = 1;
    OptionsView& s = open(phone);
    // No interface file sends hd720:, so the action is called directly with a switch made here.
    platform::Switch hd;
    struct Case {
        bool on;
        std::int32_t width, height;
        std::uint8_t isHD;
    };
    // Both calls come before any drain, so the second overwrites the pending size of the first.
    // The camera is taken over from the settings, hence isFront stays 1, while isFullHD is cleared
    // although the settings have it on.
    for (const Case& c : {Case{true, 1280, 720, 1}, Case{false, 480, 360, 0}}) {
        hd.setOn(c.on);
        s.hd720(&hd);
        EXPECT_EQ(pendingResolution.width, c.width);
        EXPECT_EQ(pendingResolution.height, c.height);
        EXPECT_EQ(pendingResolution.isHD, c.isHD);
        EXPECT_EQ(pendingResolution.isFullHD, 0);
        EXPECT_EQ(pendingResolution.isFront, 1);
        EXPECT_EQ(captureSettings.Width.get(), 640) << "the rebuild applies it";
    }
    testsupport::drainEvents();
    // Both wait views appear during the calls and both rebuilds follow in the drain; the two
    // requests are not merged into one.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"showWaitView", "showWaitView", "reInit", "reInit"}));
}

TEST_F(OptionsViewTest, OpeningSetsSegmentsAndFrameAlikeEachTime) {
    struct Case {
        Device device;
        std::uint8_t caps[4];  // 720p, 1080p, front, front 720p
        std::vector<bool> enabled;
        QRect frame;
    };
    // Segment 0 is enabled in all cases, even with no ability set. In the first case 720p enables
    // segment 1, the lack of 1080p disables 2, the front camera enables 3, and its lack of 720p
    // disables 4.
    const Case cases[] = {
        {phone4, {1, 0, 1, 0}, {true, true, false, true, false}, QRect(0, 0, 568, 320)},
        {phone4, {1, 1, 0, 1}, {true, true, true, false, false}, QRect(0, 0, 568, 320)},
        {pad, {1, 1, 1, 1}, {true, true, true, true}, QRect(0, 0, 1024, 768)},
        {phone, {0, 0, 0, 0}, {true, false, false, false}, QRect(0, 0, 480, 320)},
    };
    for (const Case& c : cases) {
        OptionsView& s = open(c.device);
        // Set after the view is loaded, which shows that updateSettings reads the abilities on
        // opening and does not rely on what loading saw.
        supports720p = c.caps[0];
        supports1080p = c.caps[1];
        hasFrontCamera = c.caps[2];
        frontSupports720p = c.caps[3];
        // Segment 2 is selected even where the device cannot offer it, as on the last phone;
        // opening must not move the selection.
        s.controlResolution()->setSelectedSegmentIndex(2);
        // The second opening must give the same result as the first, so the frame may not shrink
        // or shift from one time to the next.
        for (int opening = 0; opening < 2; ++opening) {
            s.updateSettings();
            std::vector<bool> enabled;
            for (int i = 0; i < s.controlResolution()->numberOfSegments(); ++i) {
                enabled.push_back(s.controlResolution()->isEnabledForSegment(i));
            }
            EXPECT_EQ(enabled, c.enabled) << c.device.file << " opening " << opening;
            EXPECT_EQ(s.view()->geometry(), c.frame) << c.device.file << " opening " << opening;
            EXPECT_EQ(s.controlResolution()->selectedSegmentIndex(), 2) << "the selection is not reset";
        }
    }
}

TEST_F(OptionsViewTest, ScrollViewShrinksWithTheViewAndTheRestScrolls) {
    OptionsView& s = open(phone);
    // Taken before updateSettings cuts the view down to the screen, as this is the height that
    // must remain reachable by scrolling.
    const QSize panel = s.view()->size();
    ASSERT_GT(panel.height(), 320) << "the phone's panel is taller than its screen";
    s.updateSettings();
    s.view()->show();
    mainScreen.show();
    testsupport::drainEvents();
    // The scroll view follows the smaller view to 480 by 320 while its content keeps the panel's
    // size, and the difference is what scrolls.
    EXPECT_EQ(s.scrollView()->geometry(), QRect(0, 0, 480, 320));
    EXPECT_EQ(s.scrollView()->contentSize(), panel);
}

TEST_F(OptionsViewTest, HideRefreshesTheMainScreenThenSavesAfterItReturned) {
    OptionsView& s = open(phone4);
    s.view()->show();
    // Changes three settings so that the saved file can be checked for values that differ from the
    // defaults.
    s.controlIntervalS()->selectByUser(9);
    s.controlFPS()->selectByUser(6);
    s.sliderNoise()->setValue(1.0f);
    emit s.sliderNoise()->valueChanged();
    // The noise change has raised the flag; without that, the check that hiding clears it would
    // prove nothing.
    ASSERT_EQ(pipelineFlags.abortRequested, 1);

    // Both start with the value that fails below, so a refresh that never comes cannot pass
    // unnoticed.
    bool savedBeforeRefresh = true;
    int abortAtRefresh = -1;
    // Runs inside the refresh and records the state at that moment, since after the drain both the
    // refresh and the saving are over.
    owner.onUpdateInterface = [&] {
        savedBeforeRefresh = UserDefaults::standard().hasObjectForKey("Interval");
        abortAtRefresh = pipelineFlags.abortRequested;
    };
    auto* close = s.view()->findChild<QPushButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    // Goes through the button and its wired action, not through a direct call to hide.
    close->click();
    EXPECT_TRUE(s.view()->isHidden());
    EXPECT_EQ(pipelineFlags.abortRequested, 0) << "frames flow again";
    EXPECT_TRUE(owner.calls.empty()) << "both run after hide returned";
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("Interval"));

    testsupport::drainEvents();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"updateInterface"}));
    EXPECT_FALSE(savedBeforeRefresh) << "the main screen is refreshed before the settings are saved";
    EXPECT_EQ(abortAtRefresh, 0);
    // In the file: exactly what the actions wrote, and the rest as it was.
    const UserDefaults file(storePath);
    EXPECT_EQ(file.integerValue("Interval"), 40000);
    EXPECT_EQ(file.floatValue("MovieFPS"), 25.0f);
    EXPECT_EQ(file.floatValue("Noise"), 1.0f);
    EXPECT_EQ(file.boolValue("isNoise"), true);
    // Width and Blur were not touched above, so they must be saved with their defaults of 640 and
    // 1.
    EXPECT_EQ(file.integerValue("Width"), 640);
    EXPECT_EQ(file.floatValue("Blur"), 1.0f);
}

TEST_F(OptionsViewTest, StatusStringSetsTheLabel) {
    OptionsView& s = open(pad);
    auto* label = s.view()->findChild<QLabel*>("displayText");
    ASSERT_NE(label, nullptr);
    // Having a text to begin with shows that the later comparison sees a replaced text and not an
    // appended one.
    EXPECT_FALSE(label->text().isEmpty()) << "the file gives it a text";
    s.setStatusString("Camera busy");
    EXPECT_EQ(label->text(), "Camera busy");
}

}  // namespace
