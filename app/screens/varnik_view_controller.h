#pragma once
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/capture/main_screen_link.h"
#include "app/capture/pipeline_rebuild.h"
#include "app/recording/movie_recorder.h"
#include "app/recording/recording_screen.h"
#include "app/screens/grid_drawing_view.h"
#include "app/screens/line_drawing_view.h"
#include "app/screens/options_screen_owner.h"
#include "app/screens/options_view.h"
#include "platform/capture/capture_preview_layer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/view_controller.h"

// The main screen: the live picture with the band lines and the grid over
// it, the record, options and play buttons, the band slider and the labels.
// One for the whole run, the window's root.
//
// It owns the recording pipeline too: the frame road reaches it as
// MainScreenLink, the recording as RecordingScreen, the options screen as
// OptionsScreenOwner and the rebuilds as PipelineRebuildScreen; its
// methods of the pipeline forward to the plain logic in app/capture and
// app/recording.
//
// Threads: the main thread for everything, except what MainScreenLink allows
// on any thread (interfaceOrientation, updateNextFrameText, updateFrameTime),
// updateDestFrame on the camera queue or a writing thread, and the saving
// step's thread for doSaveToPhotoAlbum and unlockExposureAndFocus.
class VarnikViewController : public platform::ViewController,
                             public MainScreenLink,
                             public RecordingScreen,
                             public OptionsScreenOwner,
                             public PipelineRebuildScreen {
public:
    VarnikViewController();  // from the interface file "VarnikViewController"
    ~VarnikViewController() override;  // releases blurLines and gridLines

    // Chooses the interface file by the device (the 4-inch phone has its
    // own), sets isIPhone5 and lays the file out at the screen's size.
    void loadView() override;

    // Only the two landscape orientations; the preview layer turns with the
    // screen.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    bool shouldAutorotate() override;
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void didReceiveMemoryWarning() override;

    // Parts of the start-up, in its order. Dresses the screen for the device
    // (isIPad and isIPhone5 set): background pattern, the record dot's blink,
    // the slider's thumb and track images, the slider turned upright.
    void dressForDevice();
    // Puts the camera's preview layer into imagePreview as its bottom view and
    // the band lines and the grid above it, placed by the layout rule.
    void placePreview(platform::CaptureVideoPreviewLayer* layer);
    // The layout rule for the preview layer and the grid, for the current
    // Width and the slider bar's width.
    void applyLayoutRule();

    // The start-up, once the view has loaded: settings, movie path, device
    // class, the screen's dress, frame buffers, camera, preview and overlays,
    // the controls' state, proximity monitoring and the offer of a movie an
    // earlier run left unsaved.
    void viewDidLoad() override;
    // Makes the options screen, hidden, on top of the main screen.
    void viewDidAppear(bool animated) override;
    // Stops the camera, lets go of the grabber and frees the frame buffers
    // once no frame work runs.
    void viewDidUnload() override;

    // Brings the controls into line with the recording flag and the settings.
    void updateInterface() override;

    // The recording: MovieRecorder does the work.
    void startRecord() { recorder_.startRecord(); }
    void stopRecord() { recorder_.stopRecord(); }
    void tryToSave() { recorder_.tryToSave(); }
    void stopRecordOnQuit() { recorder_.stopRecordOnQuit(); }
    void doSaveToPhotoAlbum() { recorder_.doSaveToPhotoAlbum(); }
    void saveUnsaved() override { recorder_.saveUnsaved(); }
    void updatePlayButton() { recorder_.updatePlayButton(); }
    MovieRecorder& recorder() { return recorder_; }

    // The pipeline rebuilds that the options screen queues.
    void reInit() override;
    void reInitShutter(bool dragShutter) override;
    // PipelineRebuildScreen.
    void installPreviewLayer(platform::CaptureVideoPreviewLayer* layer) override;
    void showAlert(const std::string& title, const std::string& message) override;

    // The system is about to sleep or lock the session: a running recording
    // stops (by a later pass of the main loop) and is saved.
    void applicationWillResign();

    // RecordingScreen.
    void setRecordButtonSelected(bool selected) override;
    void setPlayButtonEnabled(bool enabled) override;
    void lockExposureAndFocus() override;
    void unlockExposureAndFocus() override;
    void restartFrameSchedule() override;
    void showWaitView() override;
    void hideWaitView() override;

    OptionsView* optionsScreen() const { return optionsScreen_.get(); }

    // MainScreenLink.
    int interfaceOrientation() const override { return ViewController::interfaceOrientation(); }
    void updateNextFrameText(float seconds) override;  // also RecordingScreen's
    void updateFrameTime(std::uint32_t milliseconds) override;
    void updateDestFrame(bool due) override;
    void showProcessedPreview(const QImage& picture) override;

    // Actions that the interface file wires.
    virtual void doPhoto();
    virtual void doOptions();
    void doPlay() override;
    virtual void blurSlider();     // while the band slider moves
    virtual void blurSliderEnd();  // once the drag ends

    // Properties.
    QWidget* imagePreview() const { return imagePreview_; }
    void setImagePreview(QWidget* view) { imagePreview_ = view; }
    QAbstractButton* btnRec() const { return btnRec_; }
    void setBtnRec(QAbstractButton* button) { btnRec_ = button; }
    QAbstractButton* btnOptions() const { return btnOptions_; }
    void setBtnOptions(QAbstractButton* button) { btnOptions_ = button; }
    QAbstractButton* btnPlay() const { return btnPlay_; }
    void setBtnPlay(QAbstractButton* button) { btnPlay_ = button; }
    QLabel* txtFrame() const { return txtFrame_; }
    void setTxtFrame(QLabel* label) { txtFrame_ = label; }
    QLabel* txtPreview() const { return txtPreview_; }
    void setTxtPreview(QLabel* label) { txtPreview_ = label; }
    platform::ImageView* processedPreview() const { return processedPreview_; }
    void setProcessedPreview(platform::ImageView* view) { processedPreview_ = view; }
    platform::ImageView* recordIndicator() const { return recordIndicator_; }
    void setRecordIndicator(platform::ImageView* view) { recordIndicator_ = view; }
    QLabel* txtLength() const { return txtLength_; }
    void setTxtLength(QLabel* label) { txtLength_ = label; }
    QLabel* txtNext() const { return txtNext_; }
    void setTxtNext(QLabel* label) { txtNext_ = label; }
    platform::Slider* sliderBlur() const override { return sliderBlur_; }
    void setSliderBlur(platform::Slider* slider) { sliderBlur_ = slider; }
    LineDrawingView* blurLines() const { return blurLines_; }
    void setBlurLines(LineDrawingView* view) { blurLines_ = view; }
    GridDrawingView* gridLines() const override { return gridLines_; }
    void setGridLines(GridDrawingView* view) { gridLines_ = view; }
    platform::ImageView* sliderBar() const override { return sliderBar_; }
    void setSliderBar(platform::ImageView* view) { sliderBar_ = view; }

    // The camera's preview layer that placePreview put in.
    platform::CaptureVideoPreviewLayer* previewLayer() const override { return previewLayer_; }

protected:
    platform::InterfaceBindings interfaceBindings() override;

private:
    QPointer<QWidget> imagePreview_;
    QPointer<QAbstractButton> btnRec_;
    QPointer<QAbstractButton> btnOptions_;
    QPointer<QAbstractButton> btnPlay_;
    QPointer<QLabel> txtFrame_;
    QPointer<QLabel> txtPreview_;
    QPointer<platform::ImageView> processedPreview_;
    QPointer<platform::ImageView> recordIndicator_;
    QPointer<QLabel> txtLength_;
    QPointer<QLabel> txtNext_;
    QPointer<platform::Slider> sliderBlur_;
    QPointer<platform::ImageView> sliderBar_;
    QImage imgSliderMin_;
    QImage imgSliderMax_;
    QPointer<LineDrawingView> blurLines_;
    QPointer<GridDrawingView> gridLines_;

    QPointer<platform::CaptureVideoPreviewLayer> previewLayer_;
    MovieRecorder recorder_{*this};
    std::unique_ptr<OptionsView> optionsScreen_;
    // Label texts queued for the main thread find the controller gone once
    // this has been let go.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
