// Program entry: the platform's run loop with the application delegate, which
// puts the main screen into the window.
#include <memory>

#include "app/varnik_app_delegate.h"
#include "platform/capture/camera_lineup.h"
#include "platform/shell/ad_network_client.h"
#include "platform/shell/application.h"

int main(int argc, char** argv) {
    platform::configureCamerasFromArguments(argc, argv);
    return platform::applicationMain(
        argc, argv, [] { return std::make_unique<VarnikAppDelegate>(platform::makeAdNetworkClient()); });
}
