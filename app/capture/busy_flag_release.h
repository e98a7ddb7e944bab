#pragma once
#include <atomic>
#include <cstdint>

// Clears one of the pipeline's busy flags when the frame work that holds it
// ends, however it ends, so that a drain never waits for ever.
class BusyFlagRelease {
public:
    explicit BusyFlagRelease(std::atomic<std::uint8_t>& flag) : flag_(flag) {}
    ~BusyFlagRelease() { flag_ = 0; }
    BusyFlagRelease(const BusyFlagRelease&) = delete;
    BusyFlagRelease& operator=(const BusyFlagRelease&) = delete;

private:
    std::atomic<std::uint8_t>& flag_;
};
