/*
 * Turns a resource name and type into the path of an existing regular file: the name is checked,
 * joined to the folder and looked up on disk. A non-empty override decides the folder; otherwise
 * it is worked out from the running executable at each call. One mutex guards the override, which
 * callers get as a copy.
 */
#include "platform/base/bundle.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

std::mutex folderMutex;
std::string overrideFolder;

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link can't be read, the search falls back to "./resources" under the working
    // directory.
    if (ec) return ".";
    return exe.parent_path().string();
}

}  // namespace

std::string resourceFolder() {
    std::lock_guard lock(folderMutex);
    if (!overrideFolder.empty()) return overrideFolder;
    return executableFolder() + "/resources";
}

void setResourceFolder(const std::string& folder) {
    std::lock_guard lock(folderMutex);
    // An empty string brings back the default folder.
    overrideFolder = folder;
}

std::string pathForResource(const std::string& name, const std::string& type) {
    if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos ||
        name == "." || name == "..") {
        return {};
    }
    const std::string file = type.empty() ? name : name + "." + type;
    const std::filesystem::path path = std::filesystem::path(resourceFolder()) / file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return path.string();
}

}  // namespace platform
