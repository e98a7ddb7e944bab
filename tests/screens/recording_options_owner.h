#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/screens/options_screen_owner.h"

// The main screen as the options screen sees it: notes each call that
// reaches it, in order.
struct RecordingOptionsOwner : OptionsScreenOwner {
    std::vector<std::string> calls;
    std::function<void()> onUpdateInterface;
    // What a rebuild does to the settings (none: it changes nothing).
    std::function<void()> onReInit;
    std::function<void(bool)> onReInitShutter;

    void reInit() override {
        calls.push_back("reInit");
        if (onReInit) onReInit();
    }
    void reInitShutter(bool on) override {
        calls.push_back(on ? "reInitShutter(on)" : "reInitShutter(off)");
        if (onReInitShutter) onReInitShutter(on);
    }
    void updateInterface() override {
        calls.push_back("updateInterface");
        if (onUpdateInterface) onUpdateInterface();
    }
    void showWaitView() override { calls.push_back("showWaitView"); }
};
