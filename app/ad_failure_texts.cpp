/*
 * Builds one log sentence per load failure: each public function pairs its ad format's name with
 * the text that reason finds for the code, and failureText joins the two. The more-apps page
 * settles two codes itself before it falls back on the shared lookup.
 */
#include "app/ad_failure_texts.h"

namespace {

// The reason for each code from 0 to 9; code 8 has none of its own.
const char* reason(std::uint32_t code) {
    switch (code) {
        case 0: return "internal error";
        case 1: return "no Internet connection";
        case 2: return "too many connections";
        case 3: return "wrong orientation";
        case 4: return "first session";
        case 5: return "network error";
        case 6: return "no ad found";
        case 7: return "session not started";
        case 9: return "missing location parameter";
        default: return "unknown error";
    }
}

// "Interstitial" with code 6 gives "Failed to load Interstitial, no ad found !".
std::string failureText(const char* what, const char* why) {
    return std::string("Failed to load ") + what + ", " + why + " !";
}

}  // namespace

std::string interstitialFailureText(std::uint32_t code) { return failureText("Interstitial", reason(code)); }

std::string rewardedVideoFailureText(std::uint32_t code) { return failureText("Rewarded Video", reason(code)); }

std::string nativeAdFailureText(std::uint32_t code) { return failureText(nativeAdFormatName, reason(code)); }

std::string moreAppsFailureText(std::uint32_t code) {
    if (code == 6) return failureText("More Apps", "Apps not found");
    // Code 8 is not in the switch, so this fetches the default text in place of the location text
    // of code 9.
    if (code == 9) return failureText("More Apps", reason(8));
    return failureText("More Apps", reason(code));
}
