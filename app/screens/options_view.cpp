/*
 * Links the controls of the options screen with the shared captureSettings, in both directions.
 * loadView binds the controls and viewDidLoad sets them from the settings; after that the actions
 * for interval, movie rate, effects and plain switches write their setting directly. Resolution,
 * camera and drag shutter take a longer path: the action queues a rebuild on the owner, and
 * showFrameSettings then sets the controls again from what is in force. updateSettings comes after
 * loadView and before each opening, and hide closes the screen and queues the refresh and the
 * save.
 */
#include "app/screens/options_view.h"

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>

#include "app/capture/camera_capabilities.h"
#include "app/capture/pending_resolution.h"
#include "app/screens/options_tables.h"
#include "app/screens/review_page.h"
#include "app/settings/settings_store.h"
#include "platform/shell/device.h"
#include "platform/shell/main_thread.h"
#include "platform/ui/autoresizing.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

using options::IntervalControl;

namespace {

// An outlet that the interface file does not fill stays null, so these three helpers skip a
// missing control and their callers need no check of their own.
void setOn(platform::Switch* control, bool on) {
    if (control != nullptr) control->setOn(on);
}

void setValue(platform::Slider* control, float value) {
    if (control != nullptr) control->setValue(value);
}

// Segment -1 leaves the control without a selection.
void select(platform::SegmentedControl* control, int segment) {
    if (control != nullptr) control->setSelectedSegmentIndex(segment);
}

// A switch's setting follows the switch.
void follow(platform::Switch* sender, Relaxed<std::uint8_t>& setting) {
    // A null sender, such as an object that bindAction could not cast, leaves the setting as it
    // was.
    if (sender != nullptr) setting = sender->isOn() ? 1 : 0;
}

// Blur, saturation and vignette: the snapped value goes back to the slider
// and into the setting, and the effect is on exactly when it is above 0.
void followEffect(platform::Slider* sender, Relaxed<float>& value, Relaxed<std::uint8_t>& on) {
    if (sender == nullptr) return;
    // At 0.95 the slider jumps to 1 and the effect is on; at 0.05 it drops to 0 and the effect is
    // off; 0.7 stays 0.7.
    const float snapped = options::snapEffectValue(sender->value());
    sender->setValue(snapped);
    value = snapped;
    on = snapped > 0.0f ? 1 : 0;
}

// An action that hands its sender to `method` as the control it expects
// (null when another kind of object sent it).
template <class Control>
void bindAction(platform::InterfaceBindings& bindings, const char* name, OptionsView* screen,
                void (OptionsView::*method)(Control*)) {
    // The lambda holds a bare pointer to the screen, so the bound controls must not send actions
    // after the screen is gone. That is why the view has to go with it.
    bindings.action(name, [screen, method](QObject* sender) { (screen->*method)(qobject_cast<Control*>(sender)); });
}

}  // namespace

OptionsView::OptionsView(std::string interfaceFile, OptionsScreenOwner* owner)
    : interfaceFile_(std::move(interfaceFile)), owner_(owner) {}

// view_ turns null by itself when the parent widget has deleted the view first, and deleting null
// does nothing, so the view is not deleted twice.
OptionsView::~OptionsView() { delete view_.data(); }

// Outlets are bound by the address of the member, so the screen must stay in place while the file
// loads. The names are keys that have to match those in the interface file.
platform::InterfaceBindings OptionsView::bindings() {
    platform::InterfaceBindings b;
    b.outlet("displayText", &displayText);
    b.outlet("scrollView", &scrollView_);
    b.outlet("switchLive", &switchLive_);
    b.outlet("switchProximity", &switchProximity_);
    b.outlet("switchShutter", &switchShutter_);
    b.outlet("switchGrid", &switchGrid_);
    b.outlet("switchLockFocus", &switchLockFocus_);
    b.outlet("switchLockExposure", &switchLockExposure_);
    b.outlet("switchLockWhiteBalance", &switchLockWhiteBalance_);
    b.outlet("sliderBlur", &sliderBlur_);
    b.outlet("sliderColor", &sliderColor_);
    b.outlet("sliderNoise", &sliderNoise_);
    b.outlet("sliderVignette", &sliderVignette_);
    b.outlet("controlResolution", &controlResolution_);
    b.outlet("controlIntervalMS", &controlIntervalMS_);
    b.outlet("controlIntervalS", &controlIntervalS_);
    b.outlet("controlIntervalM", &controlIntervalM_);
    b.outlet("controlFPS", &controlFPS_);

    bindAction(b, "intervalMS:", this, &OptionsView::intervalMS);
    bindAction(b, "intervalS:", this, &OptionsView::intervalS);
    bindAction(b, "intervalM:", this, &OptionsView::intervalM);
    bindAction(b, "fpsChanged:", this, &OptionsView::fpsChanged);
    bindAction(b, "resolution:", this, &OptionsView::resolution);
    bindAction(b, "blur:", this, &OptionsView::blur);
    bindAction(b, "color:", this, &OptionsView::color);
    bindAction(b, "noise:", this, &OptionsView::noise);
    bindAction(b, "vignette:", this, &OptionsView::vignette);
    bindAction(b, "showLive:", this, &OptionsView::showLive);
    bindAction(b, "showGrid:", this, &OptionsView::showGrid);
    bindAction(b, "lockFocus:", this, &OptionsView::lockFocus);
    bindAction(b, "lockExposure:", this, &OptionsView::lockExposure);
    bindAction(b, "lockWhiteBalance:", this, &OptionsView::lockWhiteBalance);
    bindAction(b, "useProximity:", this, &OptionsView::useProximity);
    bindAction(b, "useShutter:", this, &OptionsView::useShutter);
    bindAction(b, "hd720:", this, &OptionsView::hd720);
    bindAction(b, "rate:", this, &OptionsView::rate);
    bindAction(b, "hide:", this, &OptionsView::hide);
    return b;
}

QWidget* OptionsView::loadView(QWidget* parent) {
    // A further call returns the view already loaded and ignores `parent`.
    if (view_ != nullptr) return view_;
    view_ = platform::loadInterfaceFile(interfaceFile_, bindings(), parent);
    if (view_ == nullptr) return nullptr;
    // Closed until opened, and then above everything else of the parent.
    view_->hide();
    view_->raise();
    // Has to follow the load, which fills the outlets that viewDidLoad sets.
    viewDidLoad();
    return view_;
}

void OptionsView::viewDidLoad() {
    if (scrollView_ != nullptr) {
        scrollView_->setScrollEnabled(true);
        // The file's view is as tall as the whole panel; once the view is cut
        // to the screen, the scroll view shrinks with it and the rest scrolls.
        scrollView_->setContentSize(view_ != nullptr ? view_->size() : QSize());
        platform::setAutoresizingMask(scrollView_, platform::FlexibleWidth | platform::FlexibleHeight);
    }

    // The stored strengths are shown as they are; snapping happens only in the slider actions.
    setValue(sliderBlur_, captureSettings.Blur);
    setValue(sliderColor_, captureSettings.Saturation);
    setValue(sliderNoise_, captureSettings.Noise);
    setValue(sliderVignette_, captureSettings.Vignette);

    // The shutter switch is not among these, since showFrameSettings sets it below together with
    // the resolution.
    setOn(switchLive_, captureSettings.isPreview != 0);
    setOn(switchGrid_, captureSettings.isShowGrid != 0);
    setOn(switchLockFocus_, captureSettings.isLockFocus != 0);
    setOn(switchLockExposure_, captureSettings.isLockExposure != 0);
    setOn(switchLockWhiteBalance_, captureSettings.isLockWhiteBalance != 0);
    setOn(switchProximity_, captureSettings.isProximity != 0);

    const std::array<platform::SegmentedControl*, options::intervalControlCount> intervals = {
        controlIntervalMS_, controlIntervalS_, controlIntervalM_};
    // All three are cleared first because only one of them shows the interval: 5000 selects
    // segment 4 of the seconds control and the other two stay at -1.
    for (platform::SegmentedControl* control : intervals) select(control, -1);
    // An interval off the tables is corrected in memory; closing saves it.
    const options::IntervalSelection interval = options::intervalSelectionFor(captureSettings.Interval);
    // A stored 1234, for example, is in no table, so 500 is written back and segment 5 of the
    // milliseconds control shows it.
    captureSettings.Interval = interval.interval;
    for (int i = 0; i < options::intervalControlCount; ++i) {
        if (interval.segments[i] >= 0) select(intervals[i], interval.segments[i]);
    }

    // A rate that no segment shows is replaced in the settings too: 23 becomes 24, which is
    // segment 5.
    const options::RateSelection rate = options::rateSelectionFor(captureSettings.MovieFPS);
    captureSettings.MovieFPS = rate.movieFPS;
    select(controlFPS_, rate.segment);

    showFrameSettings();
}

// Reads captureSettings and not pendingResolution, so a choice still waiting for its rebuild is
// not shown as being in force.
void OptionsView::showFrameSettings() {
    setOn(switchShutter_, captureSettings.isDragShutter != 0);
    select(controlResolution_,
           options::resolutionSegmentFor(captureSettings.isHD != 0, captureSettings.isFullHD != 0,
                                         captureSettings.isFront != 0, isIPhone5 != 0));
}

// Has an effect only once the view is loaded. The camera and device flags are read again at each
// call, so a change since the last opening is taken into account.
void OptionsView::updateSettings() {
    if (controlResolution_ != nullptr) {
        const options::CameraCapabilities cameras{supports720p != 0, supports1080p != 0, hasFrontCamera != 0,
                                                  frontSupports720p != 0};
        for (const options::SegmentState& state : options::resolutionSegmentStates(cameras, isIPhone5 != 0)) {
            controlResolution_->setEnabledForSegment(state.enabled, state.segment);
        }
    }
    if (view_ != nullptr) {
        const options::ScreenSize size = options::optionsFrameSize(isIPad != 0, isIPhone5 != 0);
        // Must come after viewDidLoad, which takes the scroll content's size from the view while
        // it still has its full height.
        view_->setGeometry(0, 0, size.width, size.height);
    }
}

void OptionsView::hide(QObject*) {
    if (view_ != nullptr) view_->hide();
    // The noise slider stopped the frame work while the screen was open.
    pipelineFlags.abortRequested = 0;
    // The queued calls hold a copy of the owner pointer and not `this`, so they do not depend on
    // the screen still being there.
    OptionsScreenOwner* owner = owner_;
    platform::dispatchToMainThread([owner] {
        if (owner != nullptr) owner->updateInterface();
    });
    // Queued second, so that a setting changed by the refresh is saved as well.
    platform::dispatchToMainThread([] { saveSettings(); });
}

// Text that arrives before the view is loaded is dropped, not kept for later.
void OptionsView::setStatusString(const QString& text) {
    if (displayText != nullptr) displayText->setText(text);
}

// `control` is the sender's index in the array below, in the order of IntervalControl. The other
// two controls are cleared even when the sender is null, but the setting then keeps its value.
void OptionsView::interval(platform::SegmentedControl* sender, int control) {
    const std::array<platform::SegmentedControl*, options::intervalControlCount> intervals = {
        controlIntervalMS_, controlIntervalS_, controlIntervalM_};
    // At most one interval control shows a selection.
    for (int i = 0; i < options::intervalControlCount; ++i) {
        if (i != control) select(intervals[i], -1);
    }
    if (sender == nullptr) return;
    // Segment 2 gives 200 from the milliseconds table, 3000 from the seconds and 180000 from the
    // minutes. Without a selection there is no value, and the stored interval stays.
    const auto value = options::intervalForSegment(static_cast<IntervalControl>(control), sender->selectedSegmentIndex());
    if (value) captureSettings.Interval = *value;
}

// The three interval actions differ only in the index they pass on, which picks both the table and
// the control that keeps its selection.
void OptionsView::intervalMS(platform::SegmentedControl* sender) {
    interval(sender, static_cast<int>(IntervalControl::Milliseconds));
}

void OptionsView::intervalS(platform::SegmentedControl* sender) {
    interval(sender, static_cast<int>(IntervalControl::Seconds));
}

void OptionsView::intervalM(platform::SegmentedControl* sender) {
    interval(sender, static_cast<int>(IntervalControl::Minutes));
}

void OptionsView::fpsChanged(platform::SegmentedControl* sender) {
    if (sender == nullptr) return;
    // Segment 6 stores 25; without a selection the stored rate stays.
    if (const auto rate = options::rateForSegment(sender->selectedSegmentIndex())) captureSettings.MovieFPS = *rate;
}

void OptionsView::resolution(platform::SegmentedControl* sender) {
    if (sender == nullptr) return;
    // Segment 2 gives 1920x1080 with both isHD and isFullHD set; segment 4 gives 1280x720 from the
    // front camera.
    const auto choice = options::resolutionForSegment(sender->selectedSegmentIndex());
    if (!choice) return;
    requestResolution(choice->width, choice->height, choice->isHD != 0, choice->isFullHD != 0, choice->isFront != 0);
}

void OptionsView::hd720(platform::Switch* sender) {
    if (sender == nullptr) return;
    // Taken from the settings in force, so a camera change still waiting for its rebuild does not
    // count here.
    const bool front = captureSettings.isFront != 0;
    if (sender->isOn()) {
        requestResolution(1280, 720, true, false, front);
    } else {
        requestResolution(480, 360, false, false, front);
    }
}

void OptionsView::requestResolution(std::int32_t width, std::int32_t height, bool isHD, bool isFullHD, bool isFront) {
    // The frame buffers are sized by the settings, so only the rebuild may
    // change them, once the frame work has drained.
    pendingResolution = {width, height, std::uint8_t(isHD), std::uint8_t(isFullHD), std::uint8_t(isFront)};
    // queueRebuild needs an owner, so without one the request goes no further.
    if (owner_ == nullptr) return;
    owner_->showWaitView();
    queueRebuild([](OptionsScreenOwner& owner) { owner.reInit(); });
}

// The owner is dereferenced without a test when the call runs, so callers check it before they
// come here.
void OptionsView::queueRebuild(std::function<void(OptionsScreenOwner&)> rebuild) {
    OptionsScreenOwner* owner = owner_;
    // The view goes with this screen: while it is there, so is the screen.
    platform::dispatchToMainThread([this, owner, rebuild = std::move(rebuild), view = view_] {
        rebuild(*owner);
        // Tested after the rebuild, in case that took the view away. `view` is a QPointer copy
        // that turns null with the widget, so `this` is touched only while the screen exists.
        if (view) showFrameSettings();
    });
}

// Each of these three effects has a strength and an on flag; followEffect writes both, so the two
// stay in step.
void OptionsView::blur(platform::Slider* sender) { followEffect(sender, captureSettings.Blur, captureSettings.isBlur); }

void OptionsView::color(platform::Slider* sender) {
    followEffect(sender, captureSettings.Saturation, captureSettings.isSaturation);
}

void OptionsView::vignette(platform::Slider* sender) {
    followEffect(sender, captureSettings.Vignette, captureSettings.isVignette);
}

void OptionsView::noise(platform::Slider* sender) {
    if (sender == nullptr) return;
    // The slider jumps to one of three levels: 0.3 gives 0 and turns the noise off, 0.7 gives 1
    // and 1.8 gives 2. The frame work is stopped below whatever the level, and hide lets it go on.
    const float level = options::noiseLevelFor(sender->value());
    sender->setValue(level);
    captureSettings.Noise = level;
    captureSettings.isNoise = level > 0.0f ? 1 : 0;
    // The preview stands still until the screen closes or a rebuild ends.
    pipelineFlags.abortRequested = 1;
}

// These five settings simply copy their switch, in memory until hide queues the save.
void OptionsView::showLive(platform::Switch* sender) { follow(sender, captureSettings.isPreview); }
void OptionsView::showGrid(platform::Switch* sender) { follow(sender, captureSettings.isShowGrid); }
void OptionsView::lockFocus(platform::Switch* sender) { follow(sender, captureSettings.isLockFocus); }
void OptionsView::lockExposure(platform::Switch* sender) { follow(sender, captureSettings.isLockExposure); }
void OptionsView::lockWhiteBalance(platform::Switch* sender) { follow(sender, captureSettings.isLockWhiteBalance); }

void OptionsView::useProximity(platform::Switch* sender) {
    if (sender == nullptr) return;
    follow(sender, captureSettings.isProximity);
    // Monitoring changes along with the setting, without waiting for the screen to close.
    platform::setProximityMonitoringEnabled(sender->isOn());
}

void OptionsView::useShutter(platform::Switch* sender) {
    // Without an owner nothing can carry out the rebuild, so the setting is left alone.
    if (sender == nullptr || owner_ == nullptr) return;
    // The rebuild stores the value once the frame work has drained.
    const bool on = sender->isOn();
    // `on` is copied because the sender may have changed or gone by the time the rebuild runs.
    // showFrameSettings then sets the switch to what isDragShutter holds.
    queueRebuild([on](OptionsScreenOwner& owner) { owner.reInitShutter(on); });
}

// Unlike fpsChanged, which handles the movie rate, this opens the review page and changes no
// setting.
void OptionsView::rate(QObject*) { openReviewPage(reviewPageAddress); }
