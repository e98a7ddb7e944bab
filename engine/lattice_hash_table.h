#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/lattice_arena.h"

// Gives a lattice array back: to the allocator, or to nobody when it came
// from an arena, which takes its memory back as a whole.
struct LatticeArrayRelease {
    bool owned = true;
    template <typename T>
    void operator()(T* p) const noexcept {
        if (owned) delete[] p;
    }
};
template <typename T>
using LatticeArray = std::unique_ptr<T[], LatticeArrayRelease>;

// Allocates an array for lattice storage, from `arena` when one is given;
// zero-filled on request, otherwise left as it comes. A byte count beyond 32
// bits fails like any allocation failure: with std::bad_alloc.
template <typename T>
LatticeArray<T> allocateLatticeArray(std::size_t count, bool zeroed, LatticeArena* arena = nullptr) {
    static_assert(std::is_trivially_destructible_v<T>, "arena memory is given back without destructors");
    if (count > std::numeric_limits<std::uint32_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if (!arena) return LatticeArray<T>(zeroed ? new T[count]() : new T[count]);
    T* p = static_cast<T*>(arena->take(count * sizeof(T)));
    if (zeroed)
        std::uninitialized_value_construct_n(p, count);
    else
        std::uninitialized_default_construct_n(p, count);
    return LatticeArray<T>(p, LatticeArrayRelease{false});
}

// One slot of the lattice hash table; both indices are -1 in an empty slot.
struct HashEntry {
    std::int32_t keyIndex;    // first element of the point's key in `keys`
    std::int32_t valueIndex;  // first value of the point in `values`
};

// The store of lattice points: open addressing with linear probing, at most
// half full. Points are numbered in insertion order and never move within the
// flat `keys` and `values` arrays, so an offset into `values` stays valid
// when the table grows (a pointer does not).
class LatticeHashTable {
public:
    LatticeArray<std::int16_t> keys;  // keySize elements per point, room for capacity/2 points
    LatticeArray<float> values;       // valueSize floats per point; zero beyond the stored points
    LatticeArray<HashEntry> entries;  // capacity slots
    std::uint32_t capacity;
    std::uint32_t filled;
    std::int32_t keySize;
    std::int32_t valueSize;

    static constexpr std::uint32_t kInitialCapacity = 32768;

    // Takes its arrays from `arena` when one is given (then the arena must
    // outlive the table), otherwise from the allocator.
    LatticeHashTable(std::int32_t keySize, std::int32_t valueSize, LatticeArena* arena = nullptr);
    LatticeHashTable(const LatticeHashTable&) = delete;
    LatticeHashTable& operator=(const LatticeHashTable&) = delete;

    static constexpr std::uint32_t kHashMultiplier = 2531011u;

    // h = (h + k) x kHashMultiplier over the elements, widened with their
    // sign, in wrapping 32-bit arithmetic.
    static std::uint32_t hash(const std::int16_t* key, std::int32_t keySize) noexcept {
        std::uint32_t h = 0;
#pragma GCC unroll 8
        for (std::int32_t i = 0; i < keySize; ++i)
            h = (h + static_cast<std::uint32_t>(static_cast<std::int32_t>(key[i]))) * kHashMultiplier;
        return h;
    }

    // The point's valueSize floats, or null when the key is absent and
    // `insert` is false. Valid until the next call that may insert.
    float* lookup(const std::int16_t* key, bool insert);

    // The point's offset in `values`, or -1 when the key is absent and
    // `insert` is false. An inserting call may grow the table first, even for
    // a key that is present; a call without insertion never changes it.
    // Inline, so that the lattice's loops run it without a call.
    std::int32_t lookupOffset(const std::int16_t* key, std::uint32_t hash, bool insert) {
        return lookupOffsetAs<0>(key, hash, insert);
    }
    // The same for keys of K elements (0: keySize); with K fixed the key
    // comparison compiles to a few whole-word compares.
    template <std::int32_t K>
    std::int32_t lookupOffsetAs(const std::int16_t* key, std::uint32_t hash, bool insert) {
        if (insert && filled >= capacity / 2 - 1) grow();
        const std::uint32_t s = probe<K>(hash, key);
        if (entries[s].keyIndex != -1) return entries[s].valueIndex;
        return insert ? insertAt(s, key) : -1;
    }

    // True when `count` more points fit without the growth test firing: then
    // up to `count` inserting lookups may go through lookupWithinRoomAs.
    bool hasRoomFor(std::uint32_t count) const noexcept { return filled + count < capacity / 2 - 1; }
    template <std::int32_t K>
    std::int32_t lookupWithinRoomAs(const std::int16_t* key, std::uint32_t hash) {
        const std::uint32_t s = probe<K>(hash, key);
        if (entries[s].keyIndex != -1) return entries[s].valueIndex;
        return insertAt(s, key);
    }

    // Asks the processor to fetch the home slot of `hash`; changes nothing.
    void prefetch(std::uint32_t hash) const noexcept { __builtin_prefetch(&entries[hash & (capacity - 1)]); }

private:
    LatticeArena* arena_;

    void grow();
    std::int32_t insertAt(std::uint32_t slot, const std::int16_t* key);

    // The slot that holds `key`, or the empty slot where its probe ends.
    template <std::int32_t K>
    std::uint32_t probe(std::uint32_t hash, const std::int16_t* key) const noexcept {
        const std::uint32_t mask = capacity - 1;  // capacity is a power of two: the mask is the remainder
        std::uint32_t s = hash & mask;
        const std::int16_t* stored = keys.get();
        while (entries[s].keyIndex != -1) {
            const std::int16_t* candidate = stored + entries[s].keyIndex;
            if constexpr (K > 0) {
                if (std::memcmp(candidate, key, sizeof(std::int16_t) * K) == 0) return s;
            } else {
                std::int32_t i = 0;
                while (i < keySize && candidate[i] == key[i]) ++i;
                if (i == keySize) return s;
            }
            s = (s + 1) & mask;
        }
        return s;
    }
};
