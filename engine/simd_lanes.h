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

// Bytes and half registers for the accumulator's conversions and the blur's
// stores of three floats.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

inline Float4 spreadFloat4(float v) { return Float4{v, v, v, v}; }

inline Bytes16 loadBytes16(const std::uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline UInt4 loadUInt4(const std::uint8_t* p) {
    UInt4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeUInt4(std::uint8_t* p, UInt4 v) { std::memcpy(p, &v, sizeof v); }

// Lanes 0 and 1, or 2 and 3, stored as two floats at p.
inline void storeLowPair(float* p, Float4 v) {
    const std::uint64_t bits = reinterpret_cast<UInt64x2>(v)[0];
    std::memcpy(p, &bits, sizeof bits);
}
inline void storeHighPair(float* p, Float4 v) {
    const std::uint64_t bits = reinterpret_cast<UInt64x2>(v)[1];
    std::memcpy(p, &bits, sizeof bits);
}

// Bytes 0-7 or 8-15 widened to sixteen bits, and words 0-3 or 4-7 to
// thirty-two, each keeping its value.

inline UInt16x8 lowBytesWidened(Bytes16 v) {
    return reinterpret_cast<UInt16x8>(
        __builtin_shufflevector(v, Bytes16{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}
inline UInt16x8 highBytesWidened(Bytes16 v) {
    return reinterpret_cast<UInt16x8>(
        __builtin_shufflevector(v, Bytes16{}, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}
inline Int4 lowWordsWidened(UInt16x8 v) {
    return reinterpret_cast<Int4>(__builtin_shufflevector(v, UInt16x8{}, 0, 8, 1, 9, 2, 10, 3, 11));
}
inline Int4 highWordsWidened(UInt16x8 v) {
    return reinterpret_cast<Int4>(__builtin_shufflevector(v, UInt16x8{}, 4, 12, 5, 13, 6, 14, 7, 15));
}

// Each lane converted to float exactly as a plain cast converts it.
inline Float4 floatsOf(Int4 v) { return __builtin_convertvector(v, Float4); }

// Each lane truncated toward zero as a plain cast does; only for values that
// fit in 32 bits.
inline Int4 truncatedInt4(Float4 v) { return __builtin_convertvector(v, Int4); }

// Lane by lane exactly `a > b ? a : b` and `a < b ? a : b` of plain floats:
// where `a` is NaN the lane takes b. SSE's max and min are defined as just
// these selects; they are named because GCC 12 turns a select against a
// constant into a blend of four instructions instead.
inline Float4 laneMax(Float4 a, Float4 b) {
#if defined(__SSE__)
    return __builtin_ia32_maxps(a, b);
#else
    return a > b ? a : b;
#endif
}
inline Float4 laneMin(Float4 a, Float4 b) {
#if defined(__SSE__)
    return __builtin_ia32_minps(a, b);
#else
    return a < b ? a : b;
#endif
}
