/*
 * Slides the band slider views aside or back by working out the end frames first and then setting
 * them in one animation. slideBandSlider reads the current frames, slideFrames does the arithmetic
 * without touching a view, and moveTo applies the results between begin and commit. A missing view
 * travels through as an empty optional and is skipped.
 */
#include "app/recording/band_slider_slide.h"

#include <QWidget>

#include "app/recording/recording_screen.h"
#include "platform/ui/view_animation.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"

namespace {

std::optional<QRectF> frameOf(const QWidget* view) {
    if (view == nullptr) return std::nullopt;
    return QRectF(platform::frame(view));
}

void moveTo(QWidget* view, const std::optional<QRectF>& frame) {
    if (view != nullptr && frame) platform::setFrame(view, frame->toRect());
}

}  // namespace

SlideFrames slideFrames(const SlideFrames& from, SlideDirection direction, bool isIPhone5, int width) {
    const float sign = direction == SlideDirection::Away ? -1.0f : 1.0f;
    // The shifts are relative to the current frames, so two Away slides in a row would move the
    // views twice.
    SlideFrames to = from;
    auto shift = [](std::optional<QRectF>& frame, float dx, float dw) {
        if (!frame) return;
        frame->setRect(static_cast<float>(frame->x()) + dx, frame->y(), static_cast<float>(frame->width()) + dw,
                       frame->height());
    };
    shift(to.sliderBar, sign * bandSliderShift, 0.0f);
    shift(to.sliderBlur, sign * bandSliderShift, 0.0f);
    if (isIPhone5 && width == 640) {
        const float s = from.sliderBar ? static_cast<float>(from.sliderBar->width()) : 0.0f;
        // With a bar 100 wide, Away takes a picture at x 100, width 400 to x 0, width 500, so its
        // right edge stays put. The grid moves by 50, as the picture's centre does.
        shift(to.previewLayer, sign * s, -sign * s);
        shift(to.gridLines, sign * (s * 0.5f), 0.0f);
    }
    return to;
}

void slideBandSlider(RecordingScreen& screen, SlideDirection direction) {
    QWidget* bar = screen.sliderBar();
    QWidget* slider = screen.sliderBlur();
    QWidget* preview = screen.previewLayer();
    QWidget* grid = screen.gridLines();
    const SlideFrames to = slideFrames({frameOf(bar), frameOf(slider), frameOf(preview), frameOf(grid)}, direction,
                                       isIPhone5 != 0, captureSettings.Width);
    platform::ViewAnimation::begin(direction == SlideDirection::Away ? "hideSliderBar" : "showSliderBar");
    platform::ViewAnimation::setDuration(bandSliderSlideSeconds);
    moveTo(bar, to.sliderBar);
    moveTo(slider, to.sliderBlur);
    moveTo(preview, to.previewLayer);
    moveTo(grid, to.gridLines);
    platform::ViewAnimation::commit();
}
