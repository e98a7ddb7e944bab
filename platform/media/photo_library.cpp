#include "platform/media/photo_library.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>

#include "platform/base/log.h"
#include "platform/base/serial_queue.h"
#include "platform/media/movie_probe.h"
#include "platform/media/unique_file_copy.h"
#include "platform/shell/main_thread.h"

namespace platform {
namespace {

std::mutex folderMutex;
std::string chosenFolder;

std::string applicationFolderName() {
    QString name = QCoreApplication::applicationName();
    name.replace('/', '_');
    return name.isEmpty() || name == "." || name == ".." ? std::string("Timelapse") : name.toStdString();
}

// The checks and the copy, on the background thread; the error text or none.
std::optional<std::string> checkAndCopy(const std::string& videoPath) {
    struct stat info {};
    if (::stat(videoPath.c_str(), &info) != 0) {
        return "The movie " + videoPath + " cannot be found: " + std::strerror(errno) + ".";
    }
    if (!S_ISREG(info.st_mode)) return "The movie " + videoPath + " is not a file.";
    std::string reason;
    if (!isPlayableMovie(videoPath, &reason)) {
        return "The file " + videoPath + " is not a playable movie (" + reason + ").";
    }
    const std::string folder = savedVideosFolder();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || ::access(folder.c_str(), W_OK) != 0) {
        const std::string why = made ? made.message() : std::strerror(errno);
        return "The videos folder " + folder + " cannot be written: " + why + ".";
    }
    // Named by the time of the save; the container is a QuickTime movie.
    const std::string baseName =
        "Timelapse " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH.mm.ss").toStdString();
    if (!copyFileUnderNewName(videoPath, folder, baseName, ".mov", &reason)) {
        return "The movie could not be copied into the videos folder " + folder + ": " + reason + ".";
    }
    return std::nullopt;
}

// The saves under way and the completions of finished ones, waiting for the
// main thread. Background copies lock it to report; the main thread takes
// completions out one at a time, so each runs exactly once, whoever gets it
// first (the queued delivery or waitForPendingSaves). Never destroyed: a copy
// may outlive the end of main().
struct PendingSaves {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::deque<std::function<void()>> finished;
};

PendingSaves& pendingSaves() {
    static auto* saves = new PendingSaves;
    return *saves;
}

// Saves run one after another on the library's own thread. It is joined when
// the process ends, after the saves still queued, so that none is cut short.
SerialQueue& saveQueue() {
    static SerialQueue queue("photoLibrary");
    return queue;
}

// Main thread.
void deliverFinishedSaves() {
    PendingSaves& saves = pendingSaves();
    for (;;) {
        std::function<void()> completion;
        {
            std::lock_guard lock(saves.mutex);
            if (saves.finished.empty()) return;
            completion = std::move(saves.finished.front());
            saves.finished.pop_front();
        }
        completion();
    }
}

// Nothing thrown leaves the background thread: memory running out fails the save.
std::optional<std::string> addToLibrary(const std::string& videoPath) {
    try {
        return checkAndCopy(videoPath);
    } catch (...) {
        logCaughtException("Photo library");
    }
    try {
        return "The movie " + videoPath + " could not be saved: out of memory.";
    } catch (...) {
        return "out of memory";  // short enough to need no allocation
    }
}

}  // namespace

std::string savedVideosFolder() {
    {
        std::lock_guard lock(folderMutex);
        if (!chosenFolder.empty()) return chosenFolder;
    }
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return (videos.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : videos).toStdString() +
           "/" + applicationFolderName();
}

void setSavedVideosFolder(const std::string& folder) {
    std::lock_guard lock(folderMutex);
    chosenFolder = folder;
}

void saveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath, SaveVideoCompletion completion,
                                       void* contextInfo) {
    PendingSaves& saves = pendingSaves();
    {
        std::lock_guard lock(saves.mutex);
        ++saves.running;
    }
    const auto save = [videoPath, completion = std::move(completion), contextInfo, &saves] {
        std::optional<std::string> failure = addToLibrary(videoPath);
        {
            std::lock_guard lock(saves.mutex);
            saves.finished.push_back([videoPath, completion, contextInfo, failure = std::move(failure)] {
                if (!completion) return;
                if (failure) {
                    const PhotoLibraryError error{*failure};
                    completion(videoPath, &error, contextInfo);
                } else {
                    completion(videoPath, nullptr, contextInfo);
                }
            });
            --saves.running;
        }
        saves.changed.notify_all();
        dispatchToMainThread(deliverFinishedSaves);
    };
    try {
        saveQueue().async(save);
    } catch (...) {  // no thread or no memory to queue it on: nothing runs
        {
            std::lock_guard lock(saves.mutex);
            --saves.running;
        }
        saves.changed.notify_all();
        throw;
    }
}

bool waitForPendingSaves(std::chrono::steady_clock::time_point deadline) {
    PendingSaves& saves = pendingSaves();
    bool none = false;
    {
        std::unique_lock lock(saves.mutex);
        none = saves.changed.wait_until(lock, deadline, [&] { return saves.running == 0; });
    }
    if (isMainThread()) deliverFinishedSaves();
    return none;
}

}  // namespace platform
