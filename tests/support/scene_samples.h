#pragma once
#include <memory>
#include <vector>

#include "platform/capture/builtin_scene.h"
#include "platform/capture/image_buffer.h"

namespace testsupport {

// Camera frames of the built-in camera's scene, `step` seconds apart, in
// padded BGRA rows as the camera delivers them.
inline std::vector<platform::SampleBuffer> sceneSampleBuffers(int width, int height, int count,
                                                              double step = 1.0 / 24.0) {
    const platform::BuiltInScene scene(width, height);
    std::vector<platform::SampleBuffer> samples;
    for (int i = 0; i < count; ++i) {
        auto image = std::make_shared<platform::ImageBuffer>(width, height, platform::paddedBytesPerRow(width));
        scene.draw(i * step, image->mutableBytes(), image->bytesPerRow());
        samples.emplace_back(std::move(image), i * step, static_cast<std::uint64_t>(i + 1));
    }
    return samples;
}

}  // namespace testsupport
