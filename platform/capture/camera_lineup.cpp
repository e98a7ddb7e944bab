/*
 * Decides which cameras there are and in what order. Configuring stores the file cameras in one
 * process-wide record; each listing looks for webcams afresh, reuses the objects it knows by path,
 * lets arrangeCameras() give out the positions from bare counts, and turns the slots into devices.
 * The record's mutex guards the cameras kept there, among them the built-in one, which is made
 * when a slot first needs it.
 */
#include "platform/capture/camera_lineup.h"

#include <map>
#include <mutex>

#include "platform/base/log.h"
#include "platform/capture/builtin_camera.h"
#include "platform/capture/capture_device.h"
#include "platform/capture/file_camera.h"
#include "platform/capture/webcam_camera.h"
#include "platform/shell/program_options.h"

namespace platform {

// The first slot is the back camera in every case, but a front one may be lacking. Two webcams and
// a back file give the file at the back, webcam 0 at the front and webcam 1 without a position.
std::vector<CameraSlot> arrangeCameras(int webcamCount, bool hasBackFile, bool hasFrontFile) {
    std::vector<CameraSlot> slots;
    int nextWebcam = 0;
    const auto takeWebcam = [&](CaptureDevicePosition position) {
        slots.push_back({CameraKind::Webcam, nextWebcam++, position});
    };
    if (hasBackFile) {
        slots.push_back({CameraKind::File, -1, CaptureDevicePositionBack});
    } else if (nextWebcam < webcamCount) {
        takeWebcam(CaptureDevicePositionBack);
    } else {
        slots.push_back({CameraKind::BuiltIn, -1, CaptureDevicePositionBack});
    }
    if (hasFrontFile) {
        slots.push_back({CameraKind::File, -1, CaptureDevicePositionFront});
    } else if (nextWebcam < webcamCount) {
        takeWebcam(CaptureDevicePositionFront);
    }
    while (nextWebcam < webcamCount) takeWebcam(CaptureDevicePositionUnspecified);
    return slots;
}

namespace {

struct Lineup {
    std::mutex mutex;
    std::shared_ptr<CaptureDevice> backFile, frontFile, builtIn;
    std::map<std::string, std::shared_ptr<CaptureDevice>> webcams;  // by device path
};

Lineup& lineup() {
    static Lineup* instance = new Lineup;  // kept to the end of the process
    return *instance;
}

std::shared_ptr<CaptureDevice> openFileCamera(const std::string& path, const char* position) {
    if (path.empty()) return nullptr;
    std::string failure;
    auto camera = makeFileCamera(path, failure);
    if (!camera) logFormat("The %s camera file %s cannot be used: %s", position, path.c_str(), failure.c_str());
    return camera;
}

}  // namespace

void configureCamerasFromArguments(int argc, const char* const* argv) {
    const ParsedOptions parsed = parseProgramOptions(argumentList(argc, argv));
    if (!parsed.error.empty() || parsed.options.help) return;  // the program entry answers these
    configureCameraFiles(parsed.options.backCameraFile, parsed.options.frontCameraFile);
}

void configureCameraFiles(const std::string& backPath, const std::string& frontPath) {
    // The files are opened before the lock is taken, so a slow one doesn't hold up a listing. Both
    // cameras are replaced, so an empty path or a failed file clears that position.
    auto back = openFileCamera(backPath, "back");
    auto front = openFileCamera(frontPath, "front");
    Lineup& l = lineup();
    std::lock_guard lock(l.mutex);
    l.backFile = std::move(back);
    l.frontFile = std::move(front);
}

std::vector<std::shared_ptr<CaptureDevice>> listCaptureDevices() {
    const std::vector<WebcamNode> nodes = findWebcams();
    Lineup& l = lineup();
    std::lock_guard lock(l.mutex);
    // The same webcam keeps its object (and its modes) from one listing to the next.
    std::vector<std::shared_ptr<CaptureDevice>> webcams;
    std::map<std::string, std::shared_ptr<CaptureDevice>> seen;
    for (const WebcamNode& node : nodes) {
        auto known = l.webcams.find(node.path);
        auto camera = known != l.webcams.end() ? known->second : makeWebcam(node);
        // A webcam that can't be made isn't remembered either, so the next listing tries it again.
        if (!camera) continue;
        seen[node.path] = camera;
        webcams.push_back(camera);
    }
    // Only webcams found this time are kept; one that was unplugged gets a new object when it
    // returns.
    l.webcams = std::move(seen);

    std::vector<std::shared_ptr<CaptureDevice>> list;
    // The count comes from the webcams made, not from the nodes found, so each webcamIndex fits
    // the vector.
    for (const CameraSlot& slot : arrangeCameras(static_cast<int>(webcams.size()), l.backFile != nullptr,
                                                 l.frontFile != nullptr)) {
        std::shared_ptr<CaptureDevice> camera;
        switch (slot.kind) {
            case CameraKind::Webcam: camera = webcams[static_cast<std::size_t>(slot.webcamIndex)]; break;
            case CameraKind::File:
                camera = slot.position == CaptureDevicePositionBack ? l.backFile : l.frontFile;
                break;
            case CameraKind::BuiltIn:
                if (!l.builtIn) l.builtIn = makeBuiltInCamera();
                camera = l.builtIn;
                break;
        }
        // Set at each listing, since a reused webcam may change places when another comes or goes.
        camera->setPosition(slot.position);
        list.push_back(std::move(camera));
    }
    return list;
}

}  // namespace platform
