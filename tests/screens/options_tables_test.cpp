/*
 * Checks the conversions between stored settings and what the options controls show, as plain
 * functions without a widget or a settings store. Selecting goes from a stored value to a segment
 * and replaces a value that has none by a default; the opposite direction goes from a segment to
 * its value and returns nothing outside the table. A round trip ties the two directions together
 * for the intervals. The other cases pin the slider snapping, the segments a camera allows, and
 * the frame and interface file of each device.
 */
#include "app/screens/options_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using options::IntervalControl;

// The enumerators serve as positions in selection.segments, so they are turned into plain ints
// once for the case table.
constexpr int MS = static_cast<int>(IntervalControl::Milliseconds);
constexpr int S = static_cast<int>(IntervalControl::Seconds);
constexpr int M = static_cast<int>(IntervalControl::Minutes);

// An interval is kept only if it is exactly one of the table values; nothing is rounded to the
// nearest one.
TEST(OptionsTables, StoredIntervalSelectsOneSegmentOrBecomes500) {
    struct Case {
        std::int32_t stored;
        int control;
        int segment;
        // The interval reported back: equal to stored when a segment matches, otherwise 500.
        std::int32_t kept;
    };
    // 40000 is segment 9 of the seconds and stays. 60000 goes to minutes segment 0. 1500 lies
    // between table values, so it becomes 500, which is milliseconds segment 5. Negative values
    // and the smallest int32 end the same way.
    const Case cases[] = {
        {40000, S, 9, 40000},     {30000, S, 8, 30000},   {1000, S, 0, 1000},       {3600000, M, 9, 3600000},
        {0, MS, 0, 0},            {900, MS, 9, 900},      {60000, M, 0, 60000},     {600000, M, 5, 600000},
        {250, MS, 5, 500},        {1500, MS, 5, 500},     {-100, MS, 5, 500},       {-1000, MS, 5, 500},
        {7200000, MS, 5, 500},    {std::numeric_limits<std::int32_t>::min(), MS, 5, 500},
    };
    for (const Case& c : cases) {
        const options::IntervalSelection selection = options::intervalSelectionFor(c.stored);
        EXPECT_EQ(selection.interval, c.kept) << c.stored;
        // Checks all the controls, not just the matching one: the others must report -1, so that
        // one segment in total is lit.
        for (int control = 0; control < options::intervalControlCount; ++control) {
            EXPECT_EQ(selection.segments[control], control == c.control ? c.segment : -1)
                << c.stored << " control " << control;
        }
    }
}

// Goes from segment to value and back. Were two segments of one control to share a value, one of
// them would come back as the other and fail here.
TEST(OptionsTables, EveryIntervalOfTheTablesSelectsItsOwnSegment) {
    for (IntervalControl control : {IntervalControl::Milliseconds, IntervalControl::Seconds, IntervalControl::Minutes}) {
        for (int segment = 0; segment < 10; ++segment) {
            const auto value = options::intervalForSegment(control, segment);
            // The value is dereferenced next, so an empty optional has to end the test here.
            ASSERT_TRUE(value.has_value());
            const auto selection = options::intervalSelectionFor(*value);
            EXPECT_EQ(selection.interval, *value);
            EXPECT_EQ(selection.segments[static_cast<int>(control)], segment) << *value;
        }
        // -1 is the index of a control with nothing selected, and 10 is one past the last segment;
        // both must give no value instead of reading outside the table.
        EXPECT_FALSE(options::intervalForSegment(control, -1).has_value());
        EXPECT_FALSE(options::intervalForSegment(control, 10).has_value());
    }
    // The round trip would also pass if both directions used the same wrong table, so a few values
    // are pinned literally. They show that the steps are uneven: seconds segment 9 is 40000, not
    // 10000.
    EXPECT_EQ(options::intervalForSegment(IntervalControl::Seconds, 9), 40000);
    EXPECT_EQ(options::intervalForSegment(IntervalControl::Minutes, 5), 600000);
    EXPECT_EQ(options::intervalForSegment(IntervalControl::Minutes, 9), 3600000);
}

// The whole part of the rate picks the segment while the fraction is kept: 25.9 is looked up as
// 25, gives segment 6 and stays 25.9. A whole part that is not in the table, such as 20, gives
// segment 5 and 24.
TEST(OptionsTables, StoredRateSelectsItsWholePartOrBecomes24) {
    struct Case {
        float stored;
        int segment;
        float kept;
    };
    // NaN, infinity and 1e30 have no defined conversion to int in C++, so they need an answer that
    // does not depend on taking their whole part.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {20.0f, 5, 24.0f}, {60.0f, 9, 60.0f}, {25.9f, 6, 25.9f}, {24.5f, 5, 24.5f}, {2.0f, 0, 2.0f},
        {1.99f, 5, 24.0f}, {0.0f, 5, 24.0f},  {-2.5f, 5, 24.0f}, {1e30f, 5, 24.0f}, {nan, 5, 24.0f},
        {std::numeric_limits<float>::infinity(), 5, 24.0f},
    };
    for (const Case& c : cases) {
        const options::RateSelection selection = options::rateSelectionFor(c.stored);
        EXPECT_EQ(selection.segment, c.segment) << c.stored;
        EXPECT_EQ(selection.movieFPS, c.kept) << c.stored;
    }
    EXPECT_EQ(options::rateForSegment(6), 25.0f);
    EXPECT_FALSE(options::rateForSegment(-1).has_value());
    EXPECT_FALSE(options::rateForSegment(10).has_value());
}

// For the back camera full HD wins over HD, giving segment 2 even when isHD is off. For the front
// camera isFullHD has no influence: on isIPhone5 isHD alone decides between 3 and 4, and the front
// HD cases without isIPhone5 give 0.
TEST(OptionsTables, StoredResolutionSelectsItsSegment) {
    struct Case {
        bool isHD, isFullHD, isFront, isIPhone5;
        int segment;
    };
    const Case cases[] = {
        {false, false, false, false, 0}, {true, false, false, false, 1}, {true, true, false, true, 2},
        {false, false, true, true, 3},   {true, false, true, true, 4},   {true, false, true, false, 0},
        {true, true, true, true, 4},     {true, true, true, false, 0},   {false, true, false, false, 2},
        {false, true, true, true, 3},
    };
    for (const Case& c : cases) {
        // The four flags are printed as digits on failure, so "1010" means HD and front are set.
        EXPECT_EQ(options::resolutionSegmentFor(c.isHD, c.isFullHD, c.isFront, c.isIPhone5), c.segment)
            << c.isHD << c.isFullHD << c.isFront << c.isIPhone5;
    }
    const auto frontHD = options::resolutionForSegment(4);
    ASSERT_TRUE(frontHD.has_value());
    EXPECT_EQ(frontHD->width, 1280);
    EXPECT_EQ(frontHD->height, 720);
    EXPECT_EQ(frontHD->isHD, 1);
    EXPECT_EQ(frontHD->isFullHD, 0);
    EXPECT_EQ(frontHD->isFront, 1);
    EXPECT_FALSE(options::resolutionForSegment(-1).has_value());
    EXPECT_FALSE(options::resolutionForSegment(5).has_value());
}

// The result has no entry for segment 0, and segment 4 appears only with isIPhone5, matching the
// control that has a fifth segment. The vectors are compared in order, so the states must come
// sorted by segment.
TEST(OptionsTables, ResolutionSegmentsFollowTheCameras) {
    using States = std::vector<std::pair<int, bool>>;
    struct Case {
        options::CameraCapabilities cameras;
        bool isIPhone5;
        States states;
    };
    const Case cases[] = {
        {{true, true, true, true}, true, {{1, true}, {2, true}, {3, true}, {4, true}}},
        {{true, false, true, false}, true, {{1, true}, {2, false}, {3, true}, {4, false}}},
        {{true, true, true, true}, false, {{1, true}, {2, true}, {3, true}}},
        {{false, false, false, false}, false, {{1, false}, {2, false}, {3, false}}},
        // Without a front camera its HD segment is off, whatever its flag says.
        {{true, true, false, true}, true, {{1, true}, {2, true}, {3, false}, {4, false}}},
    };
    for (const Case& c : cases) {
        States got;
        // Copied into pairs, which can be compared with the expected list directly.
        for (const auto& state : options::resolutionSegmentStates(c.cameras, c.isIPhone5)) got.emplace_back(state.segment, state.enabled);
        EXPECT_EQ(got, c.states);
    }
}

// Values below 0.1 become 0, those from 0.4 to 0.6 become 0.5 and those from 0.9 to 1.1 become 1,
// both ends included. What lies between stays as it is, so the cases sit right at the borders:
// 0.3999 is kept and 0.4 becomes 0.5.
TEST(OptionsTables, EffectSlidersSnapNearZeroHalfAndOne) {
    const std::pair<float, float> cases[] = {
        {0.05f, 0.0f}, {0.0999f, 0.0f}, {0.1f, 0.1f},  {0.3f, 0.3f}, {0.3999f, 0.3999f}, {0.4f, 0.5f}, {0.45f, 0.5f},
        {0.6f, 0.5f},  {0.6001f, 0.6001f}, {0.75f, 0.75f}, {0.8f, 0.8f}, {0.8999f, 0.8999f}, {0.9f, 1.0f}, {0.95f, 1.0f},
        {1.1f, 1.0f},  {1.1001f, 1.1001f}, {1.2f, 1.2f},
    };
    for (const auto& [value, snapped] : cases) EXPECT_EQ(options::snapEffectValue(value), snapped) << value;
}

TEST(OptionsTables, NoiseSnapsToThreeLevels) {
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.39f, 0.0f}, {0.4f, 1.0f}, {1.0f, 1.0f},
                                             {1.5f, 1.0f}, {1.51f, 2.0f}, {2.0f, 2.0f}};
    for (const auto& [value, level] : cases) EXPECT_EQ(options::noiseLevelFor(value), level) << value;
}

// With a maximum of 1.1 or less, a drag to the end would always snap back to 1; with a noise
// maximum of 1.5 or less, level 2 could not be reached.
TEST(OptionsTables, SlidersReachPastTheirLastSnap) {
    EXPECT_GT(options::effectSliderRange.maximum, 1.1f);
    EXPECT_GT(options::noiseSliderRange.maximum, 1.5f);
    EXPECT_EQ(options::effectSliderRange.minimum, 0.0f);
    EXPECT_EQ(options::noiseSliderRange.minimum, 0.0f);
}

TEST(OptionsTables, FrameAndInterfaceFileByDevice) {
    struct Case {
        bool isIPad, isIPhone5;
        int width, height;
        const char* file;
    };
    const Case cases[] = {
        {true, false, 1024, 768, "options-iPad"},
        {false, true, 568, 320, "options-iPhone5"},
        {false, false, 480, 320, "options"},
    };
    for (const Case& c : cases) {
        const auto size = options::optionsFrameSize(c.isIPad, c.isIPhone5);
        EXPECT_EQ(size.width, c.width) << c.file;
        EXPECT_EQ(size.height, c.height) << c.file;
        // Compares the characters; a plain equality would compare the two pointers.
        EXPECT_STREQ(options::optionsInterfaceFile(c.isIPad, c.isIPhone5), c.file);
    }
}

}  // namespace
