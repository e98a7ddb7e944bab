// The main screen's labels, controls and band slider.
#include <QString>

#include "app/recording/frame_writing.h"
#include "app/recording/movie_playback.h"
#include "app/recording/movie_writer_state.h"
#include "app/screens/main_screen_state.h"
#include "app/screens/main_screen_texts.h"
#include "app/screens/varnik_view_controller.h"
#include "app/settings/settings_store.h"
#include "engine/driver_decisions.h"
#include "platform/shell/main_thread.h"
#include "platform/ui/view_alpha.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"

namespace {

// Accepts null, because an unfilled outlet arrives here as a null pointer.
void setShown(QWidget* view, bool shown) {
    if (view != nullptr) view->setVisible(shown);
}

}  // namespace

// Works out the whole state afresh from the recording flag and two settings, so it can be called
// at any time on the main thread, and repeated calls give the same result.
void VarnikViewController::updateInterface() {
    const MainScreenState state =
        mainScreenState(pipelineFlags.recording != 0, captureSettings.isPreview != 0, captureSettings.isShowGrid != 0);
    if (btnOptions_) btnOptions_->setEnabled(state.optionsEnabled);
    setShown(txtFrame_, state.frameTimeShown);
    setShown(txtPreview_, state.previewShown);
    setShown(processedPreview_, state.previewShown);
    setShown(txtLength_, state.recordingLabelsShown);
    setShown(recordIndicator_, state.recordingLabelsShown);
    setShown(txtNext_, state.recordingLabelsShown);
    if (blurLines_) blurLines_->setHidden(state.blurLinesHidden);
    if (gridLines_) {
        gridLines_->setVisible(state.gridShown);
        // Needed besides the visibility, since blurSlider drops the grid's alpha to 0 during a
        // drag.
        platform::setAlpha(gridLines_, state.gridAlpha);
        gridLines_->setNeedsDisplay();
    }
    // The reverse of the conversion in blurSlider: here the stored band height sets the slider,
    // there the slider sets the band.
    if (sliderBlur_) sliderBlur_->setValue(bandSliderValue(tiltShiftBandHeight(captureSettings), captureSettings.Height));
}

void VarnikViewController::updateFrameTime(std::uint32_t milliseconds) {
    // Both texts are composed on the calling thread, so the queued step carries finished strings
    // and does not read movieClock later.
    const QString frame = QString::fromStdString(frameTimeText(milliseconds));
    const QString length = QString::fromStdString(movieLengthText(movieClock));
    platform::dispatchToMainThread([this, alive = std::weak_ptr<int>(alive_), frame, length] {
        // Must come before any member is touched. The check and the controller's destruction both
        // happen on the main thread, so the object cannot vanish between this line and the ones
        // below.
        if (alive.expired()) return;
        if (txtFrame_) txtFrame_->setText(frame);
        if (txtLength_) txtLength_->setText(length);
    });
}

void VarnikViewController::updateNextFrameText(float seconds) {
    const QString text = QString::fromStdString(nextFrameText(seconds));
    platform::dispatchToMainThread([this, alive = std::weak_ptr<int>(alive_), text] {
        if (alive.expired()) return;
        if (txtNext_) txtNext_->setText(text);
    });
}

// The leading :: selects the free function; without it the method would call itself without end.
void VarnikViewController::updateDestFrame(bool due) { ::updateDestFrame(due); }

void VarnikViewController::showProcessedPreview(const QImage& picture) {
    if (processedPreview_) processedPreview_->setImage(picture);
}

void VarnikViewController::doPhoto() { recorder_.doPhoto(); }

void VarnikViewController::doOptions() {
    // The options screen exists only after viewDidAppear has made it; until then a press does
    // nothing.
    if (!optionsScreen_ || optionsScreen_->view() == nullptr) return;
    optionsScreen_->updateSettings();
    optionsScreen_->view()->show();
    optionsScreen_->view()->raise();
}

void VarnikViewController::doPlay() { playMovie(); }

void VarnikViewController::blurSlider() {
    if (!sliderBlur_) return;
    // bandDepthSetting yields a reference, so this writes straight into captureSettings. It
    // precedes the redraw request so that the lines are drawn from the new depth. Nothing is saved
    // yet; blurSliderEnd does that once per drag instead of at each movement.
    bandDepthSetting(captureSettings) = bandDepthForSliderValue(sliderBlur_->value(), captureSettings.Height);
    if (blurLines_) {
        platform::setAlpha(blurLines_, 1.0);
        blurLines_->setNeedsDisplay();
    }
    if (gridLines_) platform::setAlpha(gridLines_, 0.0);
}

void VarnikViewController::blurSliderEnd() {
    saveSettings();
    if (blurLines_) {
        blurLines_->fade();
        blurLines_->setNeedsDisplay();
    }
    // Brings back the grid that blurSlider made invisible, while the band lines fade.
    if (gridLines_) gridLines_->appear();
}
