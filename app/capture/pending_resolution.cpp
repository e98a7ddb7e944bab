/*
 * Defines the one pending choice, all zero at launch.
 */
#include "app/capture/pending_resolution.h"

PendingResolution pendingResolution;
