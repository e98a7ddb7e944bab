#pragma once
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
// `contextInfo`. The completion carries its own target (bind it).
void saveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath, SaveVideoCompletion completion,
                                       void* contextInfo);

// The saved-videos folder: the user's videos folder, in a subfolder named for
// the application, made when it is missing.
std::string savedVideosFolder();
// Points the library somewhere else (tests); empty restores the user's folder.
void setSavedVideosFolder(const std::string& folder);

}  // namespace platform
