/*
 * Checks the failure lines of four kinds of advertisement against one table of codes. The
 * interstitial and more-apps lines are written out in full, while the other two are built from the
 * interstitial's reason.
 */
#include "app/ad_failure_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One code with its two written-out lines. The rows for 10 and for 4294967295, the largest 32-bit
// value, expect the same unknown-error lines as 8.
struct FailureCase {
    std::uint32_t code;
    const char* interstitial;
    const char* moreApps;
};

// The rewarded-video and native lines follow the interstitial column's
// reasons; the more-apps page has its own words for 6 and no text for 9.
const FailureCase cases[] = {
    {0, "Failed to load Interstitial, internal error !", "Failed to load More Apps, internal error !"},
    {1, "Failed to load Interstitial, no Internet connection !", "Failed to load More Apps, no Internet connection !"},
    {5, "Failed to load Interstitial, network error !", "Failed to load More Apps, network error !"},
    {6, "Failed to load Interstitial, no ad found !", "Failed to load More Apps, Apps not found !"},
    {7, "Failed to load Interstitial, session not started !", "Failed to load More Apps, session not started !"},
    {8, "Failed to load Interstitial, unknown error !", "Failed to load More Apps, unknown error !"},
    {9, "Failed to load Interstitial, missing location parameter !", "Failed to load More Apps, unknown error !"},
    {10, "Failed to load Interstitial, unknown error !", "Failed to load More Apps, unknown error !"},
    {4294967295u, "Failed to load Interstitial, unknown error !", "Failed to load More Apps, unknown error !"},
};

TEST(AdFailureTextsTest, EachCodeGivesItsLineInEveryColumn) {
    for (const FailureCase& c : cases) {
        // Names the code in a failure message, as the loop goes on to the remaining rows after a
        // mismatch.
        SCOPED_TRACE(c.code);
        const std::string interstitial = c.interstitial;
        EXPECT_EQ(interstitialFailureText(c.code), interstitial);
        EXPECT_EQ(moreAppsFailureText(c.code), c.moreApps);
        // Cuts off the common opening and keeps the comma: code 5 leaves ", network error !", so
        // the rewarded-video line must be "Failed to load Rewarded Video, network error !".
        const std::string reason = interstitial.substr(std::string("Failed to load Interstitial").size());
        EXPECT_EQ(rewardedVideoFailureText(c.code), "Failed to load Rewarded Video" + reason);
        EXPECT_EQ(nativeAdFailureText(c.code), "Failed to load Native" + reason);
    }
}

}  // namespace
