#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace platform {

struct PhotoLibraryError {
    std::string description;
};

// Called on the main thread once per save: `error` is null when the library
// has taken the movie.
using SaveVideoCompletion =
    std::function<void(const std::string& videoPath, const PhotoLibraryError* error, void* contextInfo)>;

// Returns at once. In the background, checks that the file at `videoPath` is a
// playable movie and copies it into the saved-videos folder under a new name
// that replaces nothing; then calls `completion` on the main thread with
// `contextInfo`. The completion carries its own target (bind it). Saves run one
// at a time, in the order asked for, on a thread that the library joins when
// the process ends.
void saveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath, SaveVideoCompletion completion,
                                       void* contextInfo);

// Waits until every save handed over so far has finished its checks and its
// copy, or until `deadline`. The library is part of this process: the end of
// the process waits for the saves still queued, without bound and with no run
// loop left for their completions, so termination waits here, bounded. On the
// main thread it then calls the completions of the finished saves before it
// returns, since the run loop may never run again. True when no save is left.
bool waitForPendingSaves(std::chrono::steady_clock::time_point deadline);

// The saved-videos folder: the user's videos folder, in a subfolder named for
// the application, made when it is missing.
std::string savedVideosFolder();
// Points the library somewhere else (tests); empty restores the user's folder.
void setSavedVideosFolder(const std::string& folder);

}  // namespace platform
