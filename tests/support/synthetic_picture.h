#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// A natural-looking float RGB picture for the engine's benchmarks: a sky-like
// vertical gradient, a ground plane, a few hard-edged shapes and sensor-like
// noise, interleaved R, G, B in 0 ... 1.
inline std::vector<float> syntheticPicture(std::int32_t width, std::int32_t height, std::uint32_t seed = 1) {
    std::vector<float> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const float horizon = 0.55f * static_cast<float>(height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width);
            const float v = static_cast<float>(y) / static_cast<float>(height);
            float r, g, b;
            if (static_cast<float>(y) < horizon) {  // sky
                r = 0.45f + 0.3f * v;
                g = 0.6f + 0.2f * v;
                b = 0.9f - 0.1f * v;
            } else {  // fields with a soft texture
                const float t = 0.5f + 0.5f * std::sin(u * 40.0f + v * 7.0f);
                r = 0.25f + 0.1f * t;
                g = 0.45f + 0.15f * t;
                b = 0.15f + 0.05f * t;
            }
            const float dx = u - 0.3f, dy = v - 0.5f;
            if (dx * dx + dy * dy < 0.01f) r = 0.85f, g = 0.2f, b = 0.15f;  // a red roof
            if (u > 0.6f && u < 0.75f && v > 0.35f && v < 0.7f) r = 0.9f, g = 0.88f, b = 0.8f;  // a white wall
            if (u > 0.64f && u < 0.68f && v > 0.45f && v < 0.55f) r = 0.1f, g = 0.1f, b = 0.12f;  // its window
            float* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            p[0] = std::fmin(1.0f, std::fmax(0.0f, r + noise(random)));
            p[1] = std::fmin(1.0f, std::fmax(0.0f, g + noise(random)));
            p[2] = std::fmin(1.0f, std::fmax(0.0f, b + noise(random)));
        }
    return rgb;
}
