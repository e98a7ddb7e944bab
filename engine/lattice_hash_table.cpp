#include "engine/lattice_hash_table.h"

#include <algorithm>

namespace {

constexpr HashEntry kEmptySlot{-1, -1};

LatticeArray<HashEntry> emptySlots(std::uint32_t count, LatticeArena* arena) {
    auto slots = allocateLatticeArray<HashEntry>(count, false, arena);
    std::fill_n(slots.get(), count, kEmptySlot);
    return slots;
}

}  // namespace

LatticeHashTable::LatticeHashTable(std::int32_t keySize_, std::int32_t valueSize_, LatticeArena* arena)
    : keys(allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(keySize_) * (kInitialCapacity / 2), false, arena)),
      values(allocateLatticeArray<float>(static_cast<std::size_t>(valueSize_) * (kInitialCapacity / 2), true, arena)),
      entries(emptySlots(kInitialCapacity, arena)),
      capacity(kInitialCapacity),
      filled(0),
      keySize(keySize_),
      valueSize(valueSize_),
      arena_(arena) {}

float* LatticeHashTable::lookup(const std::int16_t* key, bool insert) {
    const std::int32_t offset = lookupOffset(key, hash(key, keySize), insert);
    return offset < 0 ? nullptr : values.get() + offset;
}

// Stores `key` in the empty slot s as the next point, with zero values.
std::int32_t LatticeHashTable::insertAt(std::uint32_t s, const std::int16_t* key) {
    const auto keyIndex = static_cast<std::int32_t>(filled * static_cast<std::uint32_t>(keySize));
    const auto valueIndex = static_cast<std::int32_t>(filled * static_cast<std::uint32_t>(valueSize));
    std::copy_n(key, keySize, keys.get() + keyIndex);
    entries[s] = {keyIndex, valueIndex};
    ++filled;
    return valueIndex;
}

void LatticeHashTable::grow() {
    // Everything is allocated before anything changes, so a failed growth
    // leaves the table as it was: whole, usable and destroyable.
    const std::uint32_t oldCapacity = capacity;
    if (oldCapacity > std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_array_new_length();
    const std::uint32_t newCapacity = oldCapacity * 2;
    const std::size_t room = oldCapacity;  // points the new arrays hold: half the new capacity
    auto newValues = allocateLatticeArray<float>(static_cast<std::size_t>(valueSize) * room, true, arena_);
    auto newKeys = allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(keySize) * room, false, arena_);
    auto newEntries = emptySlots(newCapacity, arena_);

    std::copy_n(values.get(), static_cast<std::size_t>(filled) * static_cast<std::size_t>(valueSize), newValues.get());
    std::copy_n(keys.get(), static_cast<std::size_t>(filled) * static_cast<std::size_t>(keySize), newKeys.get());
    // Stored keys are distinct, so each only needs the first empty slot from its home.
    for (std::uint32_t old = 0; old < oldCapacity; ++old) {
        const HashEntry entry = entries[old];
        if (entry.keyIndex == -1) continue;
        std::uint32_t s = hash(newKeys.get() + entry.keyIndex, keySize) % newCapacity;
        while (newEntries[s].keyIndex != -1)
            if (++s == newCapacity) s = 0;
        newEntries[s] = entry;
    }
    values = std::move(newValues);
    keys = std::move(newKeys);
    entries = std::move(newEntries);
    capacity = newCapacity;
}
