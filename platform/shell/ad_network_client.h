#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// What an ad-network client reports to the application. The client may call
// these on a thread of its choice; the location names the place in the
// application that an advertisement is for.
class AdNetworkDelegate {
public:
    virtual ~AdNetworkDelegate() = default;
    virtual bool shouldDisplayInterstitial(const std::string& location) = 0;
    virtual void didFailToLoadInterstitial(const std::string& location, std::uint32_t error) = 0;
    virtual void didCacheInterstitial(const std::string& location) = 0;
    virtual void didDisplayInterstitial(const std::string& location) = 0;
    virtual void didDismissInterstitial(const std::string& location) = 0;
    virtual void didFailToLoadMoreApps(std::uint32_t error) = 0;
    virtual void didDismissMoreApps(const std::string& location) = 0;
    virtual void didCompleteRewardedVideo(const std::string& location, std::int32_t reward) = 0;
    virtual void didFailToLoadRewardedVideo(const std::string& location, std::uint32_t error) = 0;
    virtual void didCacheNativeAd(const std::string& location) = 0;
    virtual void didFailToLoadNativeAd(const std::string& location, std::uint32_t error) = 0;
};

// An ad-network client: started once at launch with the application's
// identifier and signature and a delegate that must outlive it.
class AdNetworkClient {
public:
    virtual ~AdNetworkClient() = default;
    // Only the first start counts; later ones are ignored.
    virtual void start(const std::string& appIdentifier, const std::string& appSignature,
                       AdNetworkDelegate* delegate) = 0;
    virtual bool hasStarted() const = 0;
    // Whether any of the client's advertisement views is on screen.
    virtual bool isAnyViewVisible() const = 0;
};

// The client this system ships. There is no ad network for a desktop build to
// reach, so it serves no advertisements: it starts, has no view on screen and
// reports no event. The credentials are kept only for the client's own use and
// never logged.
std::unique_ptr<AdNetworkClient> makeAdNetworkClient();

}  // namespace platform
