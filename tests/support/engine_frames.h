#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "engine/engine.h"
#include "platform/base/bundle.h"

// Camera frames for the tests of the engine's entry points, and the state
// each such test starts and ends with.
namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A camera frame of random R, G, B, A bytes.
inline Bytes randomFrame(int width, int height, unsigned seed) {
    Bytes frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::mt19937 random(seed);
    for (auto& b : frame) b = static_cast<std::uint8_t>(random());
    return frame;
}

// The frame as the engine finishes it with every stage off: B, G, R of the
// source in bytes 0 to 2, byte 3 as given (-1: the source's).
inline Bytes swapped(const Bytes& source, int alpha) {
    Bytes out = source;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        out[i] = source[i + 2];
        out[i + 2] = source[i];
        if (alpha >= 0) out[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    return out;
}

// Every test starts and ends with an empty accumulator, no abort, the default
// settings with every stage off, and the resources that ship.
class EngineTest : public testing::Test {
protected:
    void SetUp() override { resetEngine(); }
    void TearDown() override { resetEngine(); }
    static void resetEngine() {
        frameAccumulator().release();
        pipelineFlags.abortRequested = 0;
        captureSettings.resetToDefaults();
        captureSettings.isBlur = 0;
        captureSettings.isSaturation = 0;
        platform::setResourceFolder("");
        loadVignetteMask();
    }
};

}  // namespace testsupport
