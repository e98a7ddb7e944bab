#pragma once
#include <atomic>
#include <cstdint>

// The process-wide bytes through which the camera queue, the processing and
// saving threads and the main thread coordinate. Sequentially consistent, no
// locks: whoever stops the pipeline sets abortRequested (and reconfiguring)
// first and then waits for grabbingBusy and writingBusy to clear; frame work
// sets grabbingBusy or claims writingBusy before it tests the stop flags.
struct PipelineFlags {
    std::atomic<std::uint8_t> recording{0};
    std::atomic<std::uint8_t> grabbingBusy{0};  // a camera frame is being drawn and converted
    std::atomic<std::uint8_t> writingBusy{0};   // a frame is being finished or written
    std::atomic<std::uint8_t> abortRequested{0};
    std::atomic<std::uint8_t> reconfiguring{0};

    // One atomic test-and-set: true when this caller now holds writingBusy.
    bool claimWritingBusy() noexcept { return writingBusy.exchange(1) == 0; }
};

extern PipelineFlags pipelineFlags;
