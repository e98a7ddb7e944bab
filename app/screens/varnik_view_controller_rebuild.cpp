// The pipeline rebuilds that the options screen asks for.
#include "app/screens/varnik_view_controller.h"
#include "app/screens/wait_view.h"
#include "platform/base/log.h"

void VarnikViewController::reInit() {
    platform::logLine("The rebuild for another resolution or camera is not built yet; nothing changed.");
    ::hideWaitView();
}

void VarnikViewController::reInitShutter(bool) {
    platform::logLine("The rebuild for drag shutter is not built yet; nothing changed.");
}
