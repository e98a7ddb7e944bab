/*
 * Builds the main screen from an interface file, dresses it with the images of the device class
 * and stacks the camera layer under two overlays. loadView fills the outlets through
 * interfaceBindings, so dressForDevice and placePreview, which work on those outlets, have to come
 * after it. Outlets are guarded pointers tested before use, so a control that is absent is passed
 * over. The layout rule reads global settings and flags at the moment it runs and has to be
 * applied again when they change.
 */
#include "app/screens/varnik_view_controller.h"

#include <QMargins>
#include <algorithm>

#include "app/screens/device_table.h"
#include "app/screens/main_screen_layout.h"
#include "platform/base/log.h"
#include "platform/shell/device.h"
#include "platform/ui/images.h"
#include "platform/ui/interface_loader.h"
#include "platform/ui/layout_settling.h"
#include "platform/ui/view_animation.h"
#include "settings/capture_settings.h"
#include "settings/device_class.h"

namespace {

// The slider's track images stretch between these caps (points).
const QMargins minimumTrackCaps(1, 0, 5, 0);
const QMargins maximumTrackCaps(10, 0, 10, 0);

// The screen stands in landscape whichever way the bounds are given.
QSize landscapeSize(const QRectF& bounds) {
    // Rounded to whole points before the sides are sorted: 320 x 568 comes out as 568 x 320, and
    // 568 x 320 stays as it is.
    const QSize size = bounds.size().toSize();
    return QSize(std::max(size.width(), size.height()), std::min(size.width(), size.height()));
}

}  // namespace

VarnikViewController::VarnikViewController() : platform::ViewController("VarnikViewController") {}

VarnikViewController::~VarnikViewController() {
    alive_.reset();
    MainScreenLink* self = this;
    // Clears the global link only while it still points here, so another screen registered since
    // stays in place. On a mismatch the exchange overwrites `self` with that other pointer, which
    // is why `self` is not used afterwards.
    mainViewController.compare_exchange_strong(self, nullptr);
    // Both overlays are children of imagePreview_ and may have gone with it; the guarded pointer
    // is then null and the delete does nothing.
    delete blurLines_.data();
    delete gridLines_.data();
}

platform::InterfaceBindings VarnikViewController::interfaceBindings() {
    // The strings are the names the interface file wires by, so they change only together with
    // that file. The actions hold a bare `this` and must not be called once the controller is
    // gone.
    platform::InterfaceBindings b;
    b.outlet("imagePreview", &imagePreview_);
    b.outlet("btnRec", &btnRec_);
    b.outlet("btnOptions", &btnOptions_);
    b.outlet("btnPlay", &btnPlay_);
    b.outlet("txtFrame", &txtFrame_);
    b.outlet("txtPreview", &txtPreview_);
    b.outlet("processedPreview", &processedPreview_);
    b.outlet("recordIndicator", &recordIndicator_);
    b.outlet("txtLength", &txtLength_);
    b.outlet("txtNext", &txtNext_);
    b.outlet("sliderBlur", &sliderBlur_);
    b.outlet("sliderBar", &sliderBar_);
    b.action("doPhoto:", [this](QObject*) { doPhoto(); });
    b.action("doOptions:", [this](QObject*) { doOptions(); });
    b.action("doPlay:", [this](QObject*) { doPlay(); });
    b.action("blurSlider:", [this](QObject*) { blurSlider(); });
    b.action("blurSliderEnd:", [this](QObject*) { blurSliderEnd(); });
    return b;
}

void VarnikViewController::loadView() {
    registerOverlayViewClasses();
    const platform::DeviceProfile& device = platform::currentDevice();
    const QRectF bounds = device.mainScreenBounds();
    const DeviceClass kind = deviceClassFor(device.idiom, bounds);
    // On a Pad the flag keeps whatever value it had; among phones it is 1 for the 4-inch class and
    // 0 for the others.
    if (kind != DeviceClass::Pad) isIPhone5 = kind == DeviceClass::FourInchPhone ? 1 : 0;
    const std::string ownFile = deviceLook(kind).mainInterfaceFile;
    // A device without a file of its own falls back to the name given to the base class in the
    // constructor.
    const std::string name = ownFile.empty() ? nibName() : ownFile;
    QWidget* root = platform::loadInterfaceFile(name, interfaceBindings(), nullptr);
    if (root == nullptr) return;  // the screen stays empty
    platform::settleLayout(root, landscapeSize(bounds));
    setView(root);
}

bool VarnikViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return orientation == static_cast<int>(platform::InterfaceOrientation::LandscapeRight) ||
           orientation == static_cast<int>(platform::InterfaceOrientation::LandscapeLeft);
}

bool VarnikViewController::shouldAutorotate() { return true; }

void VarnikViewController::willRotateToInterfaceOrientation(int orientation, double) {
    platform::logLine("Orientation changed");
    if (previewLayer_) previewLayer_->setOrientation(orientation);
}

void VarnikViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

void VarnikViewController::dressForDevice() {
    const DeviceLook& look = deviceLook(deviceClassFromFlags());
    platform::setBackgroundPattern(view(), platform::imageNamed(look.backgroundImage));
    if (recordIndicator_) {
        recordIndicator_->setAnimationImages({platform::imageNamed(look.litRecordDot), platform::imageNamed(unlitRecordDot)});
        recordIndicator_->setAnimationDuration(0.5);
        recordIndicator_->startAnimating();
    }
    if (sliderBlur_) {
        sliderBlur_->setThumbImage(platform::imageNamed(look.sliderThumb));
        imgSliderMin_ = platform::imageNamed(look.minimumTrackImage);
        imgSliderMax_ = platform::imageNamed(look.maximumTrackImage);
        sliderBlur_->setMinimumTrackImage(imgSliderMin_, minimumTrackCaps);
        sliderBlur_->setMaximumTrackImage(imgSliderMax_, maximumTrackCaps);
        sliderBlur_->setVertical(true);  // minimum at the bottom
    }
}

void VarnikViewController::placePreview(platform::CaptureVideoPreviewLayer* layer) {
    if (!imagePreview_ || layer == nullptr) return;
    previewLayer_ = layer;
    // Later turns reach the layer only through willRotateToInterfaceOrientation, so a new layer
    // has to be given the present orientation here.
    layer->setOrientation(interfaceOrientation());
    layer->setParent(imagePreview_);
    layer->lower();
    // Qt hides a widget when its parent changes, so it needs an explicit show.
    layer->show();
    const QRect bounds = imagePreview_->rect();
    // The overlays are made once and reused when a rebuild brings another layer. Had they been
    // deleted, the guarded pointers would be null and new ones would be made.
    if (!blurLines_) blurLines_ = new LineDrawingView(bounds, imagePreview_);
    if (!gridLines_) gridLines_ = new GridDrawingView(bounds, imagePreview_);
    blurLines_->stackUnder(gridLines_);
    blurLines_->show();
    gridLines_->show();
    applyLayoutRule();
}

void VarnikViewController::applyLayoutRule() {
    if (!imagePreview_) return;
    // A screen without the slider bar is laid out as if the bar were 0 points wide.
    const float sliderBarWidth = sliderBar_ ? static_cast<float>(platform::frame(sliderBar_).width()) : 0.0f;
    const PreviewLayout layout =
        previewLayout(QRectF(imagePreview_->rect()), sliderBarWidth, isIPhone5 != 0, captureSettings.Width);
    // The computed frames are rounded to whole points. The band lines are not moved here; they
    // keep the frame they were made with.
    if (previewLayer_) platform::setFrame(previewLayer_, layout.previewLayerFrame.toRect());
    if (gridLines_) platform::setFrame(gridLines_, layout.gridFrame.toRect());
}
