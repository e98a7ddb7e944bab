#pragma once
#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A small tmpfs mounted for a test, so that writing fills it; mounted() is
// false where mounting is not allowed (it needs root), and the test skips.
class TinyDisk {
public:
    TinyDisk(const std::filesystem::path& where, const std::string& size) : dir_(where) {
        std::filesystem::create_directories(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~TinyDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
};

}  // namespace testsupport
