// The main screen's start-up and unloading, and what ties it to the camera,
// the recording and the options screen.
#include "app/capture/frame_buffers.h"
#include "app/capture/frame_schedule.h"
#include "app/capture/pipeline_rebuild.h"
#include "app/capture/video_grabber.h"
#include "app/recording/movie_path.h"
#include "app/recording/save_alerts.h"
#include "app/screens/device_table.h"
#include "app/screens/options_tables.h"
#include "app/screens/varnik_view_controller.h"
#include "app/screens/wait_view.h"
#include "app/settings/settings_store.h"
#include "engine/engine.h"
#include "platform/base/log.h"
#include "platform/shell/application.h"
#include "platform/shell/device.h"
#include "platform/shell/idle_timer.h"
#include "platform/shell/main_thread.h"
#include "platform/shell/notification_center.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

void VarnikViewController::viewDidLoad() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::applicationWillResignActiveNotification,
        [this](const platform::Notification&) { applicationWillResign(); });
    loadSettings();
    buildMoviePath();

    const platform::DeviceProfile& device = platform::currentDevice();
    applyDeviceClass(deviceClassFor(device.idiom, device.mainScreenBounds()));
    dressForDevice();
    platform::setIdleTimerDisabled(true);

    loadVignetteMask();
    // Without buffers the camera still runs and shows its live picture; the
    // frame road finds no buffer and leaves its frames alone.
    allocateFrameBuffers();
    videoGrabber = new iPhoneVideoGrabber;
    videoGrabber->initCapture(24, captureSettings.Width, captureSettings.Height);
    // Orientation, the bottom view of the preview area, the band lines and
    // the grid above it, all placed by the layout rule.
    placePreview(videoGrabber->previewLayer());

    mainViewController = this;
    recordingScreen = this;
    updatePlayButton();
    updateInterface();
    platform::setProximityMonitoringEnabled(captureSettings.isProximity != 0);
    if (captureSettings.notSaved) showUnsavedAlert();
}

void VarnikViewController::viewDidAppear(bool) {
    optionsScreen_ = std::make_unique<OptionsView>(options::optionsInterfaceFile(isIPad != 0, isIPhone5 != 0), this);
    optionsScreen_->loadView(view());
}

void VarnikViewController::viewDidUnload() {
    if (videoGrabber != nullptr) videoGrabber->stopCapture();
    drainPipeline();
    releaseFrameBuffers();
    // The camera delivers nothing more once stopped: the grabber that the
    // start-up made goes with the view.
    delete videoGrabber;
    videoGrabber = nullptr;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void VarnikViewController::applicationWillResign() {
    if (pipelineFlags.recording.load() == 0) return;
    // Checked again when the stop runs: a second word of the same, or the
    // user's own stop, may have come first, and doPhoto would then start a
    // new recording over the movie being saved.
    platform::dispatchToMainThread([] {
        if (pipelineFlags.recording.load() == 0) return;
        if (auto* screen = dynamic_cast<VarnikViewController*>(mainViewController.load())) screen->doPhoto();
    });
}

void VarnikViewController::setRecordButtonSelected(bool selected) {
    if (!btnRec_) return;
    btnRec_->setCheckable(true);
    btnRec_->setChecked(selected);
}

void VarnikViewController::setPlayButtonEnabled(bool enabled) {
    if (btnPlay_) btnPlay_->setEnabled(enabled);
}

void VarnikViewController::lockExposureAndFocus() {
    if (videoGrabber != nullptr) videoGrabber->lockExposureAndFocus();
}

void VarnikViewController::unlockExposureAndFocus() {
    if (videoGrabber != nullptr) videoGrabber->unlockExposureAndFocus();
}

void VarnikViewController::restartFrameSchedule() { ::restartFrameSchedule(); }

void VarnikViewController::showWaitView() { ::showWaitView(); }

void VarnikViewController::hideWaitView() { ::hideWaitView(); }
