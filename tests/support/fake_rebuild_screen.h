/*
 * Plays the screen's part in a pipeline rebuild: it takes in each new preview layer, lays it out
 * under the grid and logs what was asked of it. The three public vectors fill up in call order,
 * and a test reads them afterwards. Nothing here locks, so the calls and the reads belong on one
 * thread.
 */
#pragma once
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/capture/pipeline_rebuild.h"
#include "app/screens/main_screen_layout.h"
#include "platform/capture/capture_preview_layer.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"
#include "settings/pipeline_flags.h"

namespace testsupport {

// The main screen as the rebuilds see it: a preview area with the grid over
// it, placed by the screen's layout rule, and a record of what the rebuilds
// asked for. Main thread.
class FakeRebuildScreen : public PipelineRebuildScreen {
public:
    struct Alert {
        std::string title, message;
    };

    explicit FakeRebuildScreen(QSize area = QSize(568, 320), float sliderBarWidth = 60)
        : sliderBarWidth_(sliderBarWidth) {
        area_.resize(area);
        grid_ = new QWidget(&area_);
        grid_->setGeometry(area_.rect());
    }

    int orientation = 3;

    void installPreviewLayer(platform::CaptureVideoPreviewLayer* layer) override {
        events.push_back("install");
        // One entry for each install, true only if both stop flags were up at that moment, which
        // shows whether the layer was swapped while the pipeline was held.
        stopFlagsAtInstall.push_back(pipelineFlags.reconfiguring.load() != 0 && pipelineFlags.abortRequested.load() != 0);
        layer->setOrientation(orientation);
        // The QPointer turns null if the old layer was already deleted elsewhere, so the delete
        // below cannot hit a dead object. Installing the same layer again deletes nothing.
        QPointer<platform::CaptureVideoPreviewLayer> old = layer_;
        layer->setParent(&area_);
        // A newly parented widget lands on top of its siblings and hidden, hence lower() to keep
        // the grid visible and show() to bring the layer back.
        layer->lower();
        layer->show();
        if (old && old != layer) delete old.data();
        layer_ = layer;
        const PreviewLayout layout =
            previewLayout(QRectF(area_.rect()), sliderBarWidth_, isIPhone5 != 0, captureSettings.Width);
        layer->setFrame(layout.previewLayerFrame.toRect());
        grid_->setGeometry(layout.gridFrame.toRect());
    }
    void hideWaitView() override { events.push_back("hide wait view"); }
    void showAlert(const std::string& title, const std::string& message) override {
        events.push_back("alert");
        alerts.push_back({title, message});
    }

    QWidget& area() { return area_; }
    QWidget* grid() const { return grid_; }
    platform::CaptureVideoPreviewLayer* layer() const { return layer_; }

    std::vector<std::string> events;
    std::vector<bool> stopFlagsAtInstall;
    std::vector<Alert> alerts;

private:
    // Qt parent of the grid and of the installed layer, so both are deleted with it.
    QWidget area_;
    QWidget* grid_;
    QPointer<platform::CaptureVideoPreviewLayer> layer_;
    const float sliderBarWidth_;
};

}  // namespace testsupport
