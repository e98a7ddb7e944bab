// The pipeline rebuilds that the options screen asks for.
#include <QString>

#include "app/capture/pipeline_rebuild.h"
#include "app/screens/varnik_view_controller.h"
#include "platform/ui/alert_view.h"

void VarnikViewController::reInit() { rebuildForResolution(*this); }

void VarnikViewController::reInitShutter(bool dragShutter) { rebuildForShutter(dragShutter, *this); }

void VarnikViewController::installPreviewLayer(platform::CaptureVideoPreviewLayer* layer) {
    // The old layer showed the session that the rebuild let go of.
    if (previewLayer_ && previewLayer_ != layer) delete previewLayer_.data();
    placePreview(layer);
}

void VarnikViewController::showAlert(const std::string& title, const std::string& message) {
    (new platform::AlertView(QString::fromStdString(title), QString::fromStdString(message), nullptr, "OK"))
        ->showAlert();
}
