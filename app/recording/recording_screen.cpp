/*
 * Holds the registered main screen, null until one is stored.
 */
#include "app/recording/recording_screen.h"

std::atomic<RecordingScreen*> recordingScreen{nullptr};
