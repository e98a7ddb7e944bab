#pragma once

// Fills captureSettings from the standard user defaults, once at start-up.
// On the first run (the store lacks "hasSettings") the built-in defaults are
// written to the store first.
void loadSettings();

// Writes every field of captureSettings to the standard user defaults and
// synchronises them. The sender is ignored.
void saveSettings(const void* sender = nullptr);
