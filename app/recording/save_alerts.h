#pragma once
#include <string>

#include "platform/ui/alert_view.h"

// The alerts that tell the outcome of a save and offer an earlier run's
// unsaved movie, and the delegates of their buttons. Main thread only.

// "Done": the movie is in the videos folder; "Play" plays it.
void showSavedAlert();
// "Error": the videos folder did not take the movie.
void showSaveErrorAlert();
// "Warning": an earlier run left its movie unsaved; "Save" saves it.
void showUnsavedAlert();

// The save-error alert's message, naming the folder that could not be written.
std::string saveErrorMessage(const std::string& videosFolder);

// The saved alert's buttons: 1, "Play", hands doPlay to the main thread.
class StopViewController : public platform::AlertViewDelegate {
public:
    void alertViewDidDismiss(platform::AlertView& alert, int buttonIndex);
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) override {
        alertViewDidDismiss(alert, buttonIndex);
    }
};

// The unsaved-movie alert's buttons: 1, "Save", hands saveUnsaved to the main
// thread; 0, "Ignore", leaves the mark, so the next start asks again.
class UnsavedController : public platform::AlertViewDelegate {
public:
    void alertViewDidDismiss(platform::AlertView& alert, int buttonIndex);
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) override {
        alertViewDidDismiss(alert, buttonIndex);
    }
};

// Made by the first alert that needs them and kept for the run.
extern StopViewController* savedAlertDelegate;
extern UnsavedController* unsavedAlertDelegate;
