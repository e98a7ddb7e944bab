#include "engine/lattice_hash_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr HashEntry kEmptySlot{-1, -1};

std::unique_ptr<HashEntry[]> emptySlots(std::uint32_t count) {
    auto slots = allocateLatticeArray<HashEntry>(count, false);
    std::fill_n(slots.get(), count, kEmptySlot);
    return slots;
}

}  // namespace

LatticeHashTable::LatticeHashTable(std::int32_t keySize_, std::int32_t valueSize_)
    : keys(allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(keySize_) * (kInitialCapacity / 2), false)),
      values(allocateLatticeArray<float>(static_cast<std::size_t>(valueSize_) * (kInitialCapacity / 2), true)),
      entries(emptySlots(kInitialCapacity)),
      capacity(kInitialCapacity),
      filled(0),
      keySize(keySize_),
      valueSize(valueSize_) {}

std::uint32_t LatticeHashTable::hash(const std::int16_t* key, std::int32_t keySize) noexcept {
    std::uint32_t h = 0;
    for (std::int32_t i = 0; i < keySize; ++i)
        h = (h + static_cast<std::uint32_t>(static_cast<std::int32_t>(key[i]))) * 2531011u;
    return h;
}

float* LatticeHashTable::lookup(const std::int16_t* key, bool insert) {
    const std::int32_t offset = lookupOffset(key, hash(key, keySize), insert);
    return offset < 0 ? nullptr : values.get() + offset;
}

// The slot that holds `key`, or the empty slot where its probe ends.
std::uint32_t LatticeHashTable::probe(const HashEntry* slots, std::uint32_t slotCount, std::uint32_t h,
                                      const std::int16_t* key) const {
    // slotCount is a power of two: the mask is the remainder.
    const std::uint32_t mask = slotCount - 1;
    std::uint32_t s = h & mask;
    const std::int16_t* stored = keys.get();
    while (slots[s].keyIndex != -1) {
        const std::int16_t* candidate = stored + slots[s].keyIndex;
        std::int32_t i = 0;
        while (i < keySize && candidate[i] == key[i]) ++i;
        if (i == keySize) return s;
        s = (s + 1) & mask;
    }
    return s;
}

std::int32_t LatticeHashTable::lookupOffset(const std::int16_t* key, std::uint32_t h, bool insert) {
    if (insert && filled >= capacity / 2 - 1) grow();
    const std::uint32_t s = probe(entries.get(), capacity, h, key);
    if (entries[s].keyIndex != -1) return entries[s].valueIndex;
    if (!insert) return -1;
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
    auto newValues = allocateLatticeArray<float>(static_cast<std::size_t>(valueSize) * room, true);
    auto newKeys = allocateLatticeArray<std::int16_t>(static_cast<std::size_t>(keySize) * room, false);
    auto newEntries = emptySlots(newCapacity);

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
