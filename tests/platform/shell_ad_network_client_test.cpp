/*
 * Starts the shipped ad client twice, the second time without a delegate, and checks that it
 * counts as started, has no view visible and has called back for nothing. The delegate turns each
 * callback into text in one vector, so a single check for emptiness covers them together.
 */
#include "platform/shell/ad_network_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every event, so that a client that reported one would show.
class RecordingDelegate : public platform::AdNetworkDelegate {
public:
    // The comma operator records the question first and then answers true, so a client that asked
    // would be given leave to display and would still leave a trace.
    bool shouldDisplayInterstitial(const std::string& l) override { return note("should " + l), true; }
    void didFailToLoadInterstitial(const std::string& l, std::uint32_t) override { note("fail " + l); }
    void didCacheInterstitial(const std::string& l) override { note("cache " + l); }
    void didDisplayInterstitial(const std::string& l) override { note("display " + l); }
    void didDismissInterstitial(const std::string& l) override { note("dismiss " + l); }
    void didFailToLoadMoreApps(std::uint32_t) override { note("more apps"); }
    void didDismissMoreApps(const std::string& l) override { note("dismiss more " + l); }
    void didCompleteRewardedVideo(const std::string& l, std::int32_t) override { note("reward " + l); }
    void didFailToLoadRewardedVideo(const std::string& l, std::uint32_t) override { note("fail video " + l); }
    void didCacheNativeAd(const std::string& l) override { note("native " + l); }
    void didFailToLoadNativeAd(const std::string& l, std::uint32_t) override { note("fail native " + l); }

    std::vector<std::string> events;

private:
    void note(std::string event) { events.push_back(std::move(event)); }
};

TEST(AdNetworkClientTest, TheShippedClientStartsOnceShowsNothingAndReportsNothing) {
    auto client = platform::makeAdNetworkClient();
    EXPECT_FALSE(client->hasStarted());
    RecordingDelegate delegate;
    client->start(std::string(24, 'a'), std::string(40, 'b'), &delegate);
    client->start("", "", nullptr);  // a second start changes nothing
    // This is read after the second start, so it also shows that the call did not reset the
    // client.
    EXPECT_TRUE(client->hasStarted());
    EXPECT_FALSE(client->isAnyViewVisible());
    EXPECT_TRUE(delegate.events.empty());
}

}  // namespace
