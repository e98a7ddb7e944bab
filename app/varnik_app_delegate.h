#pragma once
#include <memory>

#include "platform/shell/ad_network_client.h"
#include "platform/shell/application.h"

class QWidget;
class VarnikViewController;

// The application delegate: puts the main screen into the window at launch,
// has a running recording saved at termination, starts the ad-network client
// and logs what the client reports. All life-cycle calls come on the main
// thread; the client may report on any thread, and the handlers only log.
class VarnikAppDelegate final : public platform::ApplicationDelegate, public platform::AdNetworkDelegate {
public:
    explicit VarnikAppDelegate(std::unique_ptr<platform::AdNetworkClient> adClient);
    ~VarnikAppDelegate() override;

    QWidget* window() const { return window_; }
    VarnikViewController* viewController() const { return viewController_.get(); }
    platform::AdNetworkClient& adClient() const { return *adClient_; }

    bool didFinishLaunching() override;
    void willTerminate() override;

    bool shouldDisplayInterstitial(const std::string& location) override;
    void didFailToLoadInterstitial(const std::string& location, std::uint32_t error) override;
    void didCacheInterstitial(const std::string& location) override;
    void didDisplayInterstitial(const std::string& location) override;
    void didDismissInterstitial(const std::string& location) override;
    void didFailToLoadMoreApps(std::uint32_t error) override;
    void didDismissMoreApps(const std::string& location) override;
    void didCompleteRewardedVideo(const std::string& location, std::int32_t reward) override;
    void didFailToLoadRewardedVideo(const std::string& location, std::uint32_t error) override;
    void didCacheNativeAd(const std::string& location) override;
    void didFailToLoadNativeAd(const std::string& location, std::uint32_t error) override;

private:
    std::unique_ptr<platform::AdNetworkClient> adClient_;
    QWidget* window_ = nullptr;  // the key window, owned by the shell
    std::unique_ptr<VarnikViewController> viewController_;
};
