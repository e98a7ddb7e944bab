#pragma once
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "app/screens/options_screen_owner.h"
#include "platform/ui/interface_loader.h"

class QLabel;
class QObject;
class QWidget;

namespace platform {
class ScrollView;
class SegmentedControl;
class Slider;
class Switch;
}  // namespace platform

// The options screen: resolution and camera, interval, movie rate, the
// strength of the effects and the switches. Its view comes from an interface
// file for the device (options::optionsInterfaceFile) and lies, hidden until
// opened, over the main screen. Every control writes its setting at once, in
// memory; closing the screen saves them. Main thread only.
class OptionsView {
public:
    // `owner` receives the rebuilds and the refresh that the screen asks for;
    // it must outlive this screen.
    OptionsView(std::string interfaceFile, OptionsScreenOwner* owner);
    ~OptionsView();  // deletes the view if it is still there
    OptionsView(const OptionsView&) = delete;
    OptionsView& operator=(const OptionsView&) = delete;

    // Loads the view from the interface file as a hidden child of `parent`,
    // above its other children, binds the outlets and actions and sets the
    // controls from the settings (viewDidLoad). Returns the view, or null
    // (logged) when the file cannot be loaded. Once only.
    QWidget* loadView(QWidget* parent);
    QWidget* view() const { return view_; }

    void viewDidLoad();
    // At each opening, before the view is shown: the resolutions the cameras
    // offer and the device's frame.
    void updateSettings();
    // The close control's action. Hides the view, lets the frame work go on and
    // queues the main screen's refresh and then the saving of the settings.
    void hide(QObject* sender = nullptr);
    void setStatusString(const QString& text);

    // Actions, as the controls send them.
    void intervalMS(platform::SegmentedControl* sender);
    void intervalS(platform::SegmentedControl* sender);
    void intervalM(platform::SegmentedControl* sender);
    void fpsChanged(platform::SegmentedControl* sender);
    void resolution(platform::SegmentedControl* sender);
    void blur(platform::Slider* sender);
    void color(platform::Slider* sender);
    void noise(platform::Slider* sender);
    void vignette(platform::Slider* sender);
    void showLive(platform::Switch* sender);
    void showGrid(platform::Switch* sender);
    void lockFocus(platform::Switch* sender);
    void lockExposure(platform::Switch* sender);
    void lockWhiteBalance(platform::Switch* sender);
    void useProximity(platform::Switch* sender);
    void useShutter(platform::Switch* sender);
    // On: 1280x720; off: 480x360, the current camera either way. Bound by no
    // file; it goes through the rebuild like the resolution control.
    void hd720(platform::Switch* sender);
    void rate(QObject* sender = nullptr);

    // Outlets.
    platform::ScrollView* scrollView() const { return scrollView_; }
    void setScrollView(platform::ScrollView* view) { scrollView_ = view; }
    platform::Switch* switchLive() const { return switchLive_; }
    void setSwitchLive(platform::Switch* control) { switchLive_ = control; }
    platform::Switch* switchProximity() const { return switchProximity_; }
    void setSwitchProximity(platform::Switch* control) { switchProximity_ = control; }
    platform::Switch* switchShutter() const { return switchShutter_; }
    void setSwitchShutter(platform::Switch* control) { switchShutter_ = control; }
    platform::Switch* switchGrid() const { return switchGrid_; }
    void setSwitchGrid(platform::Switch* control) { switchGrid_ = control; }
    platform::Switch* switchLockFocus() const { return switchLockFocus_; }
    void setSwitchLockFocus(platform::Switch* control) { switchLockFocus_ = control; }
    platform::Switch* switchLockExposure() const { return switchLockExposure_; }
    void setSwitchLockExposure(platform::Switch* control) { switchLockExposure_ = control; }
    platform::Switch* switchLockWhiteBalance() const { return switchLockWhiteBalance_; }
    void setSwitchLockWhiteBalance(platform::Switch* control) { switchLockWhiteBalance_ = control; }
    platform::Slider* sliderBlur() const { return sliderBlur_; }
    void setSliderBlur(platform::Slider* control) { sliderBlur_ = control; }
    platform::Slider* sliderColor() const { return sliderColor_; }
    void setSliderColor(platform::Slider* control) { sliderColor_ = control; }
    platform::Slider* sliderNoise() const { return sliderNoise_; }
    void setSliderNoise(platform::Slider* control) { sliderNoise_ = control; }
    platform::Slider* sliderVignette() const { return sliderVignette_; }
    void setSliderVignette(platform::Slider* control) { sliderVignette_ = control; }
    platform::SegmentedControl* controlResolution() const { return controlResolution_; }
    void setControlResolution(platform::SegmentedControl* control) { controlResolution_ = control; }
    platform::SegmentedControl* controlIntervalMS() const { return controlIntervalMS_; }
    void setControlIntervalMS(platform::SegmentedControl* control) { controlIntervalMS_ = control; }
    platform::SegmentedControl* controlIntervalS() const { return controlIntervalS_; }
    void setControlIntervalS(platform::SegmentedControl* control) { controlIntervalS_ = control; }
    platform::SegmentedControl* controlIntervalM() const { return controlIntervalM_; }
    void setControlIntervalM(platform::SegmentedControl* control) { controlIntervalM_ = control; }
    platform::SegmentedControl* controlFPS() const { return controlFPS_; }
    void setControlFPS(platform::SegmentedControl* control) { controlFPS_ = control; }

private:
    platform::InterfaceBindings bindings();
    void interval(platform::SegmentedControl* sender, int control);
    // Hands a resolution to the rebuild: wait view now, reInit queued.
    void requestResolution(std::int32_t width, std::int32_t height, bool isHD, bool isFullHD, bool isFront);
    // Runs `rebuild` on the owner from the run loop, then shows what it left
    // in force. The owner must be there.
    void queueRebuild(std::function<void(OptionsScreenOwner&)> rebuild);
    // The resolution segment and the drag-shutter switch as the settings in
    // force say: a rebuild that fell back shows the choice it kept.
    void showFrameSettings();

    std::string interfaceFile_;
    OptionsScreenOwner* owner_;
    QPointer<QWidget> view_;

    QLabel* displayText = nullptr;  // bound directly, no accessors
    platform::ScrollView* scrollView_ = nullptr;
    platform::Switch* switchLive_ = nullptr;
    platform::Switch* switchProximity_ = nullptr;
    platform::Switch* switchShutter_ = nullptr;
    platform::Switch* switchGrid_ = nullptr;
    platform::Switch* switchLockFocus_ = nullptr;
    platform::Switch* switchLockExposure_ = nullptr;
    platform::Switch* switchLockWhiteBalance_ = nullptr;
    platform::Slider* sliderBlur_ = nullptr;
    platform::Slider* sliderColor_ = nullptr;
    platform::Slider* sliderNoise_ = nullptr;
    platform::Slider* sliderVignette_ = nullptr;
    platform::SegmentedControl* controlResolution_ = nullptr;
    platform::SegmentedControl* controlIntervalMS_ = nullptr;
    platform::SegmentedControl* controlIntervalS_ = nullptr;
    platform::SegmentedControl* controlIntervalM_ = nullptr;
    platform::SegmentedControl* controlFPS_ = nullptr;
};
