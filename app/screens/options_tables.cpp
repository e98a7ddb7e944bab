/*
 * Translates between the segments of the options controls and the values in the settings. From
 * segment to value, an index outside the table gives nullopt. From value to segment, the tables
 * are searched and a value they lack is replaced by a fixed fallback. The remaining functions
 * round effect values and pick the screen's size and interface file for the device.
 */
#include "app/screens/options_tables.h"

#include <cmath>

#include "app/screens/device_table.h"

namespace options {
namespace {

template <class Table>
bool onTable(const Table& table, int segment) {
    return segment >= 0 && segment < static_cast<int>(table.size());
}

}  // namespace

int resolutionSegmentFor(bool isHD, bool isFullHD, bool isFront, bool isIPhone5) {
    // 1920x1080 sets isHD too, so the full HD test comes first.
    if (isFullHD && !isFront) return 2;
    if (isHD && !isFront) return 1;
    if (isFront && !isHD) return 3;
    // Front camera with HD has a segment of its own only on the 4-inch phone; on other devices
    // that combination ends at 0.
    if (isFront && isHD && isIPhone5) return frontHDSegment;
    return 0;
}

std::optional<ResolutionChoice> resolutionForSegment(int segment) {
    if (!onTable(resolutionTable, segment)) return std::nullopt;
    return resolutionTable[segment];
}

// Segment 0 is not in the list, so a caller gets no state for it.
std::vector<SegmentState> resolutionSegmentStates(const CameraCapabilities& cameras, bool isIPhone5) {
    std::vector<SegmentState> states = {
        {1, cameras.supports720p},
        {2, cameras.supports1080p},
        {3, cameras.hasFrontCamera},
    };
    // The front camera's own flag is worked out only when there is one.
    if (isIPhone5) states.push_back({frontHDSegment, cameras.hasFrontCamera && cameras.frontSupports720p});
    return states;
}

const std::array<std::int32_t, 10>& intervalTable(IntervalControl control) {
    switch (control) {
        case IntervalControl::Milliseconds: return intervalMSTable;
        case IntervalControl::Seconds: return intervalSTable;
        case IntervalControl::Minutes: break;
    }
    return intervalMTable;
}

const std::array<const char*, 10>& intervalTitles(IntervalControl control) {
    switch (control) {
        case IntervalControl::Milliseconds: return intervalMSTitles;
        case IntervalControl::Seconds: return intervalSTitles;
        case IntervalControl::Minutes: break;
    }
    return intervalMTitles;
}

std::optional<std::int32_t> intervalForSegment(IntervalControl control, int segment) {
    const auto& table = intervalTable(control);
    if (!onTable(table, segment)) return std::nullopt;
    return table[segment];
}

// Searches milliseconds, then seconds, then minutes, and stops at the first match, so one control
// gets a segment and the other two keep -1.
IntervalSelection intervalSelectionFor(std::int32_t interval) {
    IntervalSelection selection{{-1, -1, -1}, interval};
    for (IntervalControl control : {IntervalControl::Milliseconds, IntervalControl::Seconds, IntervalControl::Minutes}) {
        const auto& table = intervalTable(control);
        for (int segment = 0; segment < static_cast<int>(table.size()); ++segment) {
            if (table[segment] == interval) {
                // The enumerator's value is the index into segments, so the three controls must
                // stay numbered 0 to 2.
                selection.segments[static_cast<int>(control)] = segment;
                return selection;
            }
        }
    }
    selection.interval = fallbackInterval;
    // The 5 is fixed, not searched for, so it must be kept in step with fallbackInterval and
    // intervalMSTable.
    selection.segments[static_cast<int>(IntervalControl::Milliseconds)] = 5;
    return selection;
}

std::optional<float> rateForSegment(int segment) {
    if (!onTable(rateTable, segment)) return std::nullopt;
    return rateTable[segment];
}

// Only the comparison uses the whole part: 29.97 is looked up as 29, and on a match the rate comes
// back as 29.97. NaN equals no entry and so gets the fallback.
RateSelection rateSelectionFor(float movieFPS) {
    // Truncated as a float, so that no value (NaN, huge) needs converting to int.
    const float whole = std::trunc(movieFPS);
    for (int segment = 0; segment < static_cast<int>(rateTable.size()); ++segment) {
        if (rateTable[segment] == whole) return {segment, movieFPS};
    }
    return {5, fallbackRate};
}

// The three ranges do not overlap, so one step cannot feed the next: 0.05 becomes 0, 0.45 becomes
// 0.5, 1.05 becomes 1, and 0.3 stays.
float snapEffectValue(float value) {
    if (value < 0.1f) value = 0.0f;
    if (0.9f <= value && value <= 1.1f) value = 1.0f;
    if (0.4f <= value && value <= 0.6f) value = 0.5f;
    return value;
}

// Three levels with both limits in the middle one: 0.3 gives 0, 0.4 and 1.5 give 1, 1.6 gives 2.
float noiseLevelFor(float value) {
    if (value < 0.4f) return 0.0f;
    if (value <= 1.5f) return 1.0f;
    return 2.0f;
}

ScreenSize optionsFrameSize(bool isIPad, bool isIPhone5) {
    if (isIPad) return {1024, 768};
    if (isIPhone5) return {568, 320};
    return {480, 320};
}

const char* optionsInterfaceFile(bool isIPad, bool isIPhone5) {
    // The pad flag wins if both are set, the same order as in optionsFrameSize, so that size and
    // interface file belong to the same device.
    const DeviceClass device =
        isIPad ? DeviceClass::Pad : isIPhone5 ? DeviceClass::FourInchPhone : DeviceClass::OtherPhone;
    return deviceLook(device).optionsInterfaceFile;  // the device table names it
}

}  // namespace options
