// What the application delegate logs of the ad-network client's events.
#include "app/ad_failure_texts.h"
#include "app/varnik_app_delegate.h"
#include "platform/base/log.h"

// Agrees to an interstitial at whatever location the client names.
bool VarnikAppDelegate::shouldDisplayInterstitial(const std::string&) { return true; }

// The location is dropped: the logged line depends on the error code alone.
void VarnikAppDelegate::didFailToLoadInterstitial(const std::string&, std::uint32_t error) {
    platform::logLine(interstitialFailureText(error));
}

void VarnikAppDelegate::didCacheInterstitial(const std::string& location) {
    // The pointer from c_str() is good while location lives, which covers this call.
    platform::logFormat("interstitial cached at location %s", location.c_str());
}

void VarnikAppDelegate::didDisplayInterstitial(const std::string&) {
    platform::logLine("Did display interstitial");
    // The second line depends on what the client reports as visible at that moment, so one display
    // event leaves one or two lines in the log.
    if (adClient_->isAnyViewVisible()) platform::logLine("Pause audio");
}

void VarnikAppDelegate::didDismissInterstitial(const std::string& location) {
    platform::logFormat("dismissed interstitial at location %s", location.c_str());
}

void VarnikAppDelegate::didFailToLoadMoreApps(std::uint32_t error) { platform::logLine(moreAppsFailureText(error)); }

void VarnikAppDelegate::didDismissMoreApps(const std::string& location) {
    platform::logFormat("dismissed more apps page at location %s", location.c_str());
}

void VarnikAppDelegate::didCompleteRewardedVideo(const std::string& location, std::int32_t reward) {
    // The cast gives %d the plain int it expects, whichever type std::int32_t stands for.
    platform::logFormat("completed rewarded video view at location %s with reward amount %d", location.c_str(),
                        static_cast<int>(reward));
}

void VarnikAppDelegate::didFailToLoadRewardedVideo(const std::string&, std::uint32_t error) {
    platform::logLine(rewardedVideoFailureText(error));
}

void VarnikAppDelegate::didCacheNativeAd(const std::string&) {
    // Names the ad format in place of the location, which is ignored.
    platform::logFormat("%s ad cached successfully", nativeAdFormatName);
}

void VarnikAppDelegate::didFailToLoadNativeAd(const std::string&, std::uint32_t error) {
    platform::logLine(nativeAdFailureText(error));
}
