#pragma once
#include <optional>

#include <QRectF>

class RecordingScreen;

// The band slider slides 110 points towards smaller x while a recording runs
// and back once its movie has been saved. On the 4-inch phone at a frame
// width of 640 the camera picture and the grid widen into the place that the
// slider bar leaves (and give it back), by S, the slider bar's width.
enum class SlideDirection { Away, Back };

inline constexpr float bandSliderShift = 110.0f;
inline constexpr double bandSliderSlideSeconds = 0.5;

// The frames of the views that take part; a missing view stays missing.
struct SlideFrames {
    std::optional<QRectF> sliderBar;
    std::optional<QRectF> sliderBlur;
    std::optional<QRectF> previewLayer;
    std::optional<QRectF> gridLines;
    bool operator==(const SlideFrames&) const = default;
};

// Where the views end, in 32-bit floats.
SlideFrames slideFrames(const SlideFrames& from, SlideDirection direction, bool isIPhone5, int width);

// Slides the screen's views there as one named animation, "hideSliderBar"
// away and "showSliderBar" back, of 0.5 s. Main thread.
void slideBandSlider(RecordingScreen& screen, SlideDirection direction);
