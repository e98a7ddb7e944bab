/*
 * Paints a landscape from arithmetic alone: the constructor works out the still background pixel
 * by pixel and sets trees and houses on it, and draw() copies that and adds clouds, boats and
 * cars. Where these stand follows from the time passed in, so nothing carries over from frame to
 * frame and the same time gives the same picture. Lengths are mostly fractions of the height,
 * which keeps the proportions at other sizes. Shapes go through Canvas, which clips them to the
 * picture.
 */
#include "platform/capture/builtin_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// Plain ints, so that shading may leave 0..255 on the way; pack() brings the channels back into
// range.
struct Colour {
    int r, g, b;
};

uint32_t pack(Colour c) {
    // Clamping comes before the shifts, or a channel out of range would spill into its neighbours.
    // {255, 128, 0} packs to 0xFFFF8000: blue in the lowest byte, alpha full.
    const auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return clamp(c.b) | (clamp(c.g) << 8) | (clamp(c.r) << 16) | 0xFF000000u;
}

Colour shade(Colour c, int delta) { return {c.r + delta, c.g + delta, c.b + delta}; }

// Mixes position and seed in unsigned arithmetic, where overflow wraps harmlessly. The same
// arguments give the same number, so textures stay put; each use passes its own seed so that the
// patterns don't line up.
uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Signed grain of +-amplitude.
int grain(int x, int y, uint32_t seed, int amplitude) {
    // With amplitude 2 the remainder is 0..4 and the result -2..2. The cast to int must come
    // before the subtraction, which would wrap round in unsigned arithmetic.
    return static_cast<int>(hash(x, y, seed) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

// A drawing surface of B, G, R, A rows; every shape is clipped to it.
struct Canvas {
    uint8_t* base;
    int width, height, bytesPerRow;

    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(base + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow));
    }

    void fillRect(double x0, double y0, double x1, double y1, Colour c) const {
        // Edges are rounded and the right and lower ones left out: 2.4 to 5.6 fills columns 2 to
        // 5.
        const int ax = std::max(0, static_cast<int>(std::lround(x0))), bx = std::min(width, static_cast<int>(std::lround(x1)));
        const int ay = std::max(0, static_cast<int>(std::lround(y0))), by = std::min(height, static_cast<int>(std::lround(y1)));
        const uint32_t p = pack(c);
        // A rectangle wholly off one side leaves bx below ax; the maximum turns that into an empty
        // range instead of one that runs backwards.
        for (int y = ay; y < by; ++y) std::fill(row(y) + ax, row(y) + std::max(ax, bx), p);
    }

    // A filled ellipse mixed over what is there with weight alpha (0..256).
    void blendEllipse(double cx, double cy, double rx, double ry, Colour c, int alpha) const {
        if (rx <= 0 || ry <= 0) return;
        const int ay = std::max(0, static_cast<int>(std::floor(cy - ry))), by = std::min(height - 1, static_cast<int>(std::ceil(cy + ry)));
        for (int y = ay; y <= by; ++y) {
            const double dy = (y + 0.5 - cy) / ry;
            // Rows are measured at their pixel centres. One whose centre is outside the ellipse is
            // skipped, which also keeps the square root below from a negative number.
            if (dy * dy >= 1) continue;
            const double half = rx * std::sqrt(1 - dy * dy);
            const int ax = std::max(0, static_cast<int>(std::lround(cx - half)));
            const int bx = std::min(width, static_cast<int>(std::lround(cx + half)));
            uint32_t* r = row(y);
            for (int x = ax; x < bx; ++x) {
                const uint32_t p = r[x];
                const int b = static_cast<int>(p & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), rr = static_cast<int>((p >> 16) & 0xFF);
                // Weight 256 gives exactly the new colour. With 200, a channel going from 100
                // towards 200 gains (100 * 200) >> 8 = 78 and ends at 178.
                r[x] = pack({rr + (((c.r - rr) * alpha) >> 8), g + (((c.g - g) * alpha) >> 8), b + (((c.b - b) * alpha) >> 8)});
            }
        }
    }

    // A triangle standing on its base (x0..x1 at y1) with its tip at (tipX, y0).
    void fillTriangle(double x0, double x1, double tipX, double y0, double y1, Colour c) const {
        const int ay = std::max(0, static_cast<int>(std::lround(y0))), by = std::min(height, static_cast<int>(std::lround(y1)));
        const uint32_t p = pack(c);
        for (int y = ay; y < by; ++y) {
            // f runs from 0 at the tip to 1 at the base, and both sides move out from tipX in
            // proportion. If y0 equals y1 the loop has no rows, so the division by zero is never
            // reached.
            const double f = (y + 0.5 - y0) / (y1 - y0);
            const int ax = std::max(0, static_cast<int>(std::lround(tipX + (x0 - tipX) * f)));
            const int bx = std::min(width, static_cast<int>(std::lround(tipX + (x1 - tipX) * f)));
            if (bx > ax) std::fill(row(y) + ax, row(y) + bx, p);
        }
    }
};

// Where something that starts at x0 and moves at `speed` pixels a second is,
// wrapping round past the edges.
double travel(double x0, double speed, double seconds, double width, double length) {
    // The path is longer than the picture by one length at each end, so a shape leaves completely
    // before it comes back on the other side. For width 100 and length 10 the span is 120, and the
    // result lies between -10 and 110.
    const double span = width + 2 * length;
    double x = std::fmod(x0 + speed * seconds, span);
    // fmod keeps the sign of its first argument, so leftward travel can give a negative remainder:
    // -10 on a span of 120 becomes 110.
    if (x < 0) x += span;
    return x - length;
}

// The skyline and the foot of the mountains in column x, as fractions of the height.
struct Column {
    // These depend on x alone, so the constructor works them out once for each column and not for
    // each pixel.
    double ridge, foothills, snow;
};

Column column(int x, double H) {
    const double fx = x / H;
    // The sines keep the ridge within 0.18..0.36 and the foothills within 0.362..0.418, so the two
    // lines never cross and a strip of mountain is left in each column.
    return {0.27 + 0.05 * std::sin(fx * 5.3) + 0.03 * std::sin(fx * 11.7 + 1) + 0.01 * std::sin(fx * 31 + 2),
            0.39 + 0.02 * std::sin(fx * 3.1 + 0.7) + 0.008 * std::sin(fx * 17 + 1.3), 0.018 + 0.006 * std::sin(fx * 40)};
}

Colour backgroundPixel(int x, int y, double H, const Column& col) {
    const double fx = x / H, fy = y / H;
    const double ridge = col.ridge, foothills = col.foothills;
    // The bands are tested from the top down, so each test names only its lower edge; changing
    // their order would break that.
    if (fy < ridge) {  // sky, lighter towards the horizon
        const double f = fy / 0.4;
        return shade({static_cast<int>(70 + 120 * f), static_cast<int>(120 + 95 * f), static_cast<int>(200 + 40 * f)},
                     grain(x, y, 1, 2));
    }
    if (fy < foothills) {  // mountains, snow along the ridge, rock below
        if (fy < ridge + col.snow) return shade({235, 238, 245}, grain(x, y, 2, 8));
        // Dividing the coordinates lets blocks of 3 by 2 pixels share one shade, which looks like
        // rock and not like fine grain.
        const int rock = static_cast<int>(hash(x / 3, y / 2, 3) % 30);
        return {95 + rock, 105 + rock, 125 + rock};
    }
    if (fy < 0.62) {  // patchwork of fields with furrows and hedges
        const double depth = (fy - 0.39) / 0.23;  // rows widen towards the viewer
        // Where the foothills end above 0.39, depth is slightly negative; the cast cuts towards
        // zero and keeps those pixels in row 0.
        const int patchRow = static_cast<int>(depth * depth * 6 + depth * 2);
        // Each row is shifted by 0.37 so that hedges don't line up from row to row. For fx 0.5 in
        // row 2 this is 1.24 / 0.22 = 5.64: column 5, 0.64 of the way across.
        const int patchCol = static_cast<int>((fx + patchRow * 0.37) / 0.22);
        const double inCol = (fx + patchRow * 0.37) / 0.22 - patchCol;
        if (inCol < 0.03) return shade({40, 75, 35}, grain(x, y, 4, 10));  // hedge
        static const Colour crops[] = {{120, 160, 60}, {200, 180, 80}, {150, 110, 70}, {90, 140, 50}, {210, 200, 120}};
        const Colour crop = crops[hash(patchCol, patchRow, 5) % 5];
        // Along a row the phase grows by 3 / (2 + depth * 6) a pixel, from 1.5 at the far edge to
        // 0.375 at the near one, so furrows look broader close by. The patch's hash picks which
        // way they slant.
        const double furrow = std::sin((fx * 3 + fy * (hash(patchCol, patchRow, 6) % 2 ? 1.5 : -1.5)) * H / (2 + depth * 6));
        return shade(crop, static_cast<int>(furrow * 14) + grain(x, y, 7, 6));
    }
    if (fy < 0.71) {  // river with ripples
        const double ripple = std::sin(fx * 90 + std::sin(fy * 300) * 2) * std::sin(fy * 260);
        return shade({40, 90, 150}, static_cast<int>(ripple * 18) + grain(x, y, 8, 5));
    }
    if (fy < 0.80) return shade({90, 150, 60}, grain(x, y, 9, 14));  // meadow
    if (fy < 0.90) {  // road with edge lines and a dashed middle line
        const bool edge = (fy > 0.803 && fy < 0.808) || (fy > 0.892 && fy < 0.897);
        const bool dash = fy > 0.848 && fy < 0.853 && std::fmod(fx, 0.12) < 0.06;
        if (edge || dash) return shade({225, 225, 215}, grain(x, y, 10, 6));
        return shade({70, 70, 75}, grain(x, y, 11, 10));
    }
    const int blade = static_cast<int>(hash(x, y / 4, 12) % 50);  // grass in the foreground
    return {40 + blade / 2, 100 + blade, 30 + blade / 3};
}

}  // namespace

BuiltInScene::BuiltInScene(int width, int height)
    : width_(width), height_(height), background_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    const double H = height;
    std::vector<Column> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) columns[static_cast<std::size_t>(x)] = column(x, H);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            background_[static_cast<std::size_t>(y) * width + x] = pack(backgroundPixel(x, y, H, columns[static_cast<std::size_t>(x)]));
    }
    // The canvas lies directly over background_, whose rows have no padding, so trees and houses
    // become part of the stored picture and cost draw() nothing extra.
    const Canvas canvas{reinterpret_cast<uint8_t*>(background_.data()), width, height, width * 4};
    // Trees scattered over the fields, houses along the meadow.
    for (int i = 0; i < width / 6; ++i) {
        const double x = hash(i, 0, 20) % static_cast<uint32_t>(width);
        const double fy = 0.42 + (hash(i, 1, 21) % 1000) / 1000.0 * 0.19;
        // Trees lower in the picture are nearer and so larger: at a height of 720 the radius is
        // about 3.8 pixels at fy 0.42 and 12 at 0.6.
        const double r = H * (0.004 + 0.014 * (fy - 0.4) / 0.22);
        canvas.blendEllipse(x, fy * H, r, r * 1.2, {30, 70, 30}, 256);
        canvas.blendEllipse(x - r * 0.3, fy * H - r * 0.4, r * 0.5, r * 0.5, {70, 120, 50}, 200);
    }
    // The step is 0.18 to 0.4275 of the height, while a house with its eaves takes 0.072, so
    // houses never overlap.
    for (double x = H * 0.05; x < width; x += H * (0.18 + (hash(static_cast<int>(x), 2, 22) % 100) / 400.0)) {
        const double w = H * 0.06, h = H * 0.035, base = H * 0.775;
        static const Colour walls[] = {{230, 220, 200}, {210, 190, 160}, {240, 240, 235}};
        canvas.fillRect(x, base - h, x + w, base, walls[hash(static_cast<int>(x), 3, 23) % 3]);
        canvas.fillTriangle(x - w * 0.1, x + w * 1.1, x + w / 2, base - h * 2, base - h, {170, 60, 45});
        for (int win = 0; win < 3; ++win)
            canvas.fillRect(x + w * (0.12 + win * 0.3), base - h * 0.7, x + w * (0.28 + win * 0.3), base - h * 0.35, {60, 80, 110});
    }
}

void BuiltInScene::draw(double t, uint8_t* pixels, int bytesPerRow) const {
    // Copied row by row because the target's rows may be longer than width * 4 bytes, while the
    // background's are packed.
    for (int y = 0; y < height_; ++y)
        std::memcpy(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow),
                    background_.data() + static_cast<std::size_t>(y) * width_, static_cast<std::size_t>(width_) * 4);
    const Canvas c{pixels, width_, height_, bytesPerRow};
    const double H = height_, W = width_;

    // Clouds drift slowly, each at its own pace.
    for (int i = 0; i < 7; ++i) {
        const double size = H * (0.07 + 0.012 * i);
        // x is the middle of the cloud, which reaches at most 1.6 sizes to either side, so a
        // margin of 2.5 hides it fully before it wraps.
        const double x = travel(W * i / 7.0, H * (0.015 + 0.006 * i), t, W, size * 2.5);
        const double y = H * (0.05 + 0.025 * (i % 5));
        c.blendEllipse(x, y + size * 0.15, size * 1.6, size * 0.45, {200, 205, 215}, 200);
        c.blendEllipse(x - size * 0.6, y, size * 0.7, size * 0.5, {250, 250, 252}, 220);
        c.blendEllipse(x + size * 0.5, y - size * 0.1, size * 0.8, size * 0.6, {255, 255, 255}, 230);
        c.blendEllipse(x, y - size * 0.3, size * 0.6, size * 0.5, {245, 246, 250}, 220);
    }
    // Boats go up and down the river at a walking pace.
    for (int i = 0; i < 3; ++i) {
        const double length = H * (0.07 + 0.02 * i);
        const double speed = H * (0.05 + 0.03 * i) * (i % 2 ? -1 : 1);
        const double x = travel(W * (0.2 + 0.3 * i), speed, t, W, length);
        // Later boats are larger and float lower, thus nearer; being drawn last, they cover the
        // farther ones where they meet.
        const double water = H * (0.655 + 0.02 * i);
        c.fillRect(x, water - length * 0.18, x + length, water, {90, 50, 30});
        c.fillRect(x + length * 0.1, water - length * 0.05, x + length * 0.9, water, {60, 35, 20});
        c.fillTriangle(x + length * 0.2, x + length * 0.75, x + length * 0.45, water - length * 0.9, water - length * 0.2,
                       {245, 245, 240});
    }
    // Cars are fast: one lane each way.
    static const Colour bodies[] = {{200, 30, 30}, {30, 80, 200}, {240, 200, 30}, {240, 240, 240}, {30, 30, 30}, {40, 160, 80}};
    for (int i = 0; i < 8; ++i) {
        const bool right = i % 2 == 0;
        const double length = H * (0.06 + 0.01 * (i % 3));
        const double speed = H * (0.35 + 0.09 * i) * (right ? 1 : -1);
        const double x = travel(W * i / 8.0, speed, t, W, length);
        // Cars going right keep above the dashed middle line at 0.848, those going left above the
        // edge line at 0.892. The wheels reach a tenth of h below this level and still clear both.
        const double bottom = H * (right ? 0.843 : 0.885);
        const double h = length * 0.32;
        const Colour body = bodies[i % 6];
        c.fillRect(x, bottom - h, x + length, bottom - h * 0.25, body);
        c.fillRect(x + length * 0.2, bottom - h * 1.6, x + length * 0.8, bottom - h, shade(body, -30));
        c.fillRect(x + length * 0.27, bottom - h * 1.45, x + length * 0.73, bottom - h * 1.05, {120, 170, 210});
        c.blendEllipse(x + length * 0.22, bottom - h * 0.2, h * 0.3, h * 0.3, {15, 15, 15}, 256);
        c.blendEllipse(x + length * 0.78, bottom - h * 0.2, h * 0.3, h * 0.3, {15, 15, 15}, 256);
    }
}

}  // namespace platform
