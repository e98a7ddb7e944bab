/*
 * Provides an ad client that records its first start and then stays idle, so the application can
 * use the interface without a network behind it.
 */
#include "platform/shell/ad_network_client.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

class NoAdvertisementsClient final : public AdNetworkClient {
public:
    void start(const std::string& appIdentifier, const std::string& appSignature,
               AdNetworkDelegate* delegate) override {
        std::call_once(started_, [&] {
            appIdentifier_ = appIdentifier;
            appSignature_ = appSignature;
            delegate_ = delegate;
            // Set last, so a thread that sees true also sees the fields above written; call_once
            // makes later starts skip the whole block.
            hasStarted_.store(true);
        });
    }
    bool hasStarted() const override { return hasStarted_.load(); }
    bool isAnyViewVisible() const override { return false; }

private:
    std::once_flag started_;
    std::atomic<bool> hasStarted_{false};
    std::string appIdentifier_;
    std::string appSignature_;
    AdNetworkDelegate* delegate_ = nullptr;
};

}  // namespace

std::unique_ptr<AdNetworkClient> makeAdNetworkClient() { return std::make_unique<NoAdvertisementsClient>(); }

}  // namespace platform
