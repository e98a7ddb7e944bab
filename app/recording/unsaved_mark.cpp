/*
 * Sets and stores the not-saved mark once per arming.
 */
#include "app/recording/unsaved_mark.h"

#include <atomic>

#include "app/settings/settings_store.h"
#include "settings/capture_settings.h"

namespace {
std::atomic<bool> armed{false};
}

void armUnsavedMark() { armed.store(true); }

void noteFrameAppended() {
    // The exchange reads and clears in one step, so of several concurrent callers just one stores
    // the settings.
    if (!armed.exchange(false)) return;
    captureSettings.notSaved = 1;
    saveSettings();
}
