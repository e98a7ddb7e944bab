#include "app/varnik_app_delegate.h"

#include "app/ad_network_credentials.h"
#include "app/screens/varnik_view_controller.h"
#include "platform/base/log.h"
#include "platform/shell/key_window.h"

VarnikAppDelegate::VarnikAppDelegate(std::unique_ptr<platform::AdNetworkClient> adClient)
    : adClient_(std::move(adClient)) {}

// The main screen goes before the window that holds its view.
VarnikAppDelegate::~VarnikAppDelegate() { viewController_.reset(); }

bool VarnikAppDelegate::didFinishLaunching() {
    platform::logLine("Init");
    window_ = platform::keyWindow();
    viewController_ = std::make_unique<VarnikViewController>();
    // Loads the main screen's view, so its start-up has run before the
    // ad-network client starts.
    platform::setRootViewController(viewController_.get());
    adClient_->start(adNetworkAppIdentifier(), adNetworkAppSignature(), this);
    return true;
}

void VarnikAppDelegate::willTerminate() {
    if (viewController_) viewController_->tryToSave();
}
