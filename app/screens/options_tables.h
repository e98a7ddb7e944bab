#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What the options screen offers and how it turns stored settings into
// selections and control values into settings: plain data and functions,
// free of widgets, so that the screen and its tests share one source.
namespace options {

// --- Resolution and camera -------------------------------------------------

struct ResolutionChoice {
    const char* title;
    std::int32_t width;
    std::int32_t height;
    std::uint8_t isHD;
    std::uint8_t isFullHD;
    std::uint8_t isFront;
};

// By segment of the resolution control. The last one is offered only on the
// 4-inch phone; the other layouts show the first four.
inline constexpr std::array<ResolutionChoice, 5> resolutionTable = {{
    {"640x480", 640, 480, 0, 0, 0},
    {"1280x720", 1280, 720, 1, 0, 0},
    {"1920x1080", 1920, 1080, 1, 1, 0},
    {"Front", 640, 480, 0, 0, 1},
    {"Front HD", 1280, 720, 1, 0, 1},
}};
inline constexpr int frontHDSegment = 4;

// The segment that shows the stored resolution and camera.
int resolutionSegmentFor(bool isHD, bool isFullHD, bool isFront, bool isIPhone5);

// The row of a segment, or nothing for no selection or an index off the table.
std::optional<ResolutionChoice> resolutionForSegment(int segment);

// What the cameras offer, as the capture session found it.
struct CameraCapabilities {
    bool supports720p = false;
    bool supports1080p = false;
    bool hasFrontCamera = false;
    bool frontSupports720p = false;
};

struct SegmentState {
    int segment;
    bool enabled;
};

// The resolution segments to enable or disable at each opening, in the order
// to apply them. Segment 0 is always available and never listed; the front
// HD segment is listed only on the 4-inch phone, and never enabled without a
// front camera.
std::vector<SegmentState> resolutionSegmentStates(const CameraCapabilities& cameras, bool isIPhone5);

// --- Interval --------------------------------------------------------------

enum class IntervalControl { Milliseconds, Seconds, Minutes };
inline constexpr int intervalControlCount = 3;

// Milliseconds between taken frames, by segment; 0 takes every camera frame.
inline constexpr std::array<std::int32_t, 10> intervalMSTable = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
inline constexpr std::array<std::int32_t, 10> intervalSTable = {1000,  2000,  3000,  4000,  5000,
                                                               10000, 15000, 20000, 30000, 40000};
inline constexpr std::array<std::int32_t, 10> intervalMTable = {60000,  120000,  180000,  240000,  300000,
                                                               600000, 900000, 1200000, 1800000, 3600000};
inline constexpr std::array<const char*, 10> intervalMSTitles = {"0",   "100", "200", "300", "400",
                                                                 "500", "600", "700", "800", "900"};
inline constexpr std::array<const char*, 10> intervalSTitles = {"1 s",  "2 s",  "3 s",  "4 s",  "5 s",
                                                                "10 s", "15 s", "20 s", "30 s", "40 s"};
inline constexpr std::array<const char*, 10> intervalMTitles = {"1 min",  "2 min",  "3 min",  "4 min",  "5 min",
                                                                "10 min", "15 min", "20 min", "30 min", "60 min"};

const std::array<std::int32_t, 10>& intervalTable(IntervalControl control);
const std::array<const char*, 10>& intervalTitles(IntervalControl control);

// The interval of a segment, or nothing for no selection or an index off the table.
std::optional<std::int32_t> intervalForSegment(IntervalControl control, int segment);

// Which segment of which control shows a stored interval. An interval that is
// in no table becomes 500 ms, shown by the milliseconds control.
struct IntervalSelection {
    std::array<int, intervalControlCount> segments{-1, -1, -1};  // by IntervalControl; -1: none
    std::int32_t interval;  // the stored value, or its correction
};
IntervalSelection intervalSelectionFor(std::int32_t interval);

inline constexpr std::int32_t fallbackInterval = 500;

// --- Movie rate ------------------------------------------------------------

inline constexpr std::array<float, 10> rateTable = {2.0f, 4.0f, 8.0f, 12.0f, 16.0f, 24.0f, 25.0f, 30.0f, 48.0f, 60.0f};
inline constexpr std::array<const char*, 10> rateTitles = {"2", "4", "8", "12", "16", "24", "25", "30", "48", "60"};
inline constexpr float fallbackRate = 24.0f;

std::optional<float> rateForSegment(int segment);

// The segment of a stored rate's whole part. The rate itself is kept when a
// segment shows it (24.5 stays 24.5) and becomes 24 when none does.
struct RateSelection {
    int segment;
    float movieFPS;
};
RateSelection rateSelectionFor(float movieFPS);

// --- Sliders ---------------------------------------------------------------

struct SliderRange {
    float minimum;
    float maximum;
};

// Blur, saturation and vignette reach past 1.1 so that the snap to 1 can be
// left again; the noise slider must reach above 1.5 for the strongest level.
inline constexpr SliderRange effectSliderRange = {0.0f, 1.2f};
inline constexpr SliderRange noiseSliderRange = {0.0f, 2.0f};

// Blur, saturation and vignette: 0 below 0.1, 1 from 0.9 to 1.1, 0.5 from 0.4
// to 0.6, anything else unchanged. Compared in single precision.
float snapEffectValue(float value);

// The noise filter's level: 0 below 0.4, 1 up to 1.5, 2 above.
float noiseLevelFor(float value);

// --- Device ----------------------------------------------------------------

struct ScreenSize {
    int width;
    int height;
};

// The screen's frame at each opening: the device's landscape screen in points.
ScreenSize optionsFrameSize(bool isIPad, bool isIPhone5);

// The interface file of the options screen for the device.
const char* optionsInterfaceFile(bool isIPad, bool isIPhone5);

}  // namespace options
