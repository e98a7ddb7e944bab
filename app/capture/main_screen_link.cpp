/*
 * Defines the shared controller pointer, null until a controller is registered.
 */
#include "app/capture/main_screen_link.h"

std::atomic<MainScreenLink*> mainViewController{nullptr};
