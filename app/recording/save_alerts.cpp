/*
 * Builds the save alerts and turns a press of their second button into a request to the main
 * screen. The saved and the unsaved alert each have a delegate that is made on first use and
 * reused afterwards; the error alert has only OK and passes none. A delegate does not act itself
 * but queues the screen's method through askScreen.
 */
#include "app/recording/save_alerts.h"

#include "app/recording/recording_screen.h"
#include "platform/media/photo_library.h"
#include "platform/shell/main_thread.h"

StopViewController* savedAlertDelegate = nullptr;
UnsavedController* unsavedAlertDelegate = nullptr;

namespace {

// The cancel button is index 0, so 1 is "Play" or "Save"; other indices ask for nothing.
constexpr int otherButton = 1;

// The alert deletes itself once dismissed.
void showAlert(const QString& title, const QString& message, platform::AlertViewDelegate* delegate,
               const QString& cancelButton, const QString& otherButton = QString()) {
    (new platform::AlertView(title, message, delegate, cancelButton, otherButton))->showAlert();
}

// Later, on the main thread, and only if the screen is there by then.
void askScreen(void (RecordingScreen::*action)()) {
    // The screen pointer is read when the queued call runs, not when the button is pressed, so a
    // screen unregistered in between is not called.
    platform::dispatchToMainThread([action] {
        if (RecordingScreen* screen = recordingScreen.load()) (screen->*action)();
    });
}

}  // namespace

std::string saveErrorMessage(const std::string& videosFolder) {
    return "Unable to save timelapse to the videos folder\n" + videosFolder +
           ".\nPlease check that this folder can be written.";
}

void showSavedAlert() {
    if (savedAlertDelegate == nullptr) savedAlertDelegate = new StopViewController;
    showAlert("Done", "Timelapse saved to the\nCamera Roll.", savedAlertDelegate, "OK", "Play");
}

void showSaveErrorAlert() {
    showAlert("Error", QString::fromStdString(saveErrorMessage(platform::savedVideosFolder())), nullptr, "OK");
}

void showUnsavedAlert() {
    if (unsavedAlertDelegate == nullptr) unsavedAlertDelegate = new UnsavedController;
    showAlert("Warning", "Unsaved video found,\nsave to camera roll?", unsavedAlertDelegate, "Ignore", "Save");
}

void StopViewController::alertViewDidDismiss(platform::AlertView&, int buttonIndex) {
    if (buttonIndex == otherButton) askScreen(&RecordingScreen::doPlay);
}

void UnsavedController::alertViewDidDismiss(platform::AlertView&, int buttonIndex) {
    if (buttonIndex == otherButton) askScreen(&RecordingScreen::saveUnsaved);
}
