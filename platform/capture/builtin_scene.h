#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// The built-in camera's picture: a landscape with fields, woods, a river and a
// road under a sky, with clouds drifting slowly, boats at a walking pace and
// cars fast, so that a tilt-shift look and a long exposure both show.
class BuiltInScene {
public:
    BuiltInScene(int width, int height);

    // Draws the scene as it is `seconds` after the start into B, G, R, A rows.
    void draw(double seconds, uint8_t* pixels, int bytesPerRow) const;

private:
    int width_, height_;
    std::vector<uint32_t> background_;  // packed rows, drawn once
};

}  // namespace platform
