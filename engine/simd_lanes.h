#pragma once
#include <cstdint>
#include <cstring>

// Four samples side by side for the engine's SIMD loops. Each lane gets
// exactly the IEEE operations of the plain loop, so results do not depend on
// whether a loop runs in lanes. Loads and stores are unaligned.
typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef std::uint32_t UInt4 __attribute__((vector_size(16)));
// Sixteen-bit lanes wrap as 16-bit stored elements do; two 64-bit lanes move
// halves of a register about.
typedef std::int16_t Int16x8 __attribute__((vector_size(16)));
typedef std::uint16_t UInt16x8 __attribute__((vector_size(16)));
typedef std::uint64_t UInt64x2 __attribute__((vector_size(16)));

inline Float4 loadFloat4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFloat4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }
