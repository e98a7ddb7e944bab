#include "engine/lattice_arena.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

namespace {

// The first chunk covers a small tile's lattice.
constexpr std::size_t kFirstChunk = std::size_t{1} << 20;

std::size_t roundedUp(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * LatticeArena::kAlignment) throw std::bad_array_new_length();
    return (bytes + LatticeArena::kAlignment - 1) & ~(LatticeArena::kAlignment - 1);
}

}  // namespace

LatticeArena& LatticeArena::ofThisThread() {
    thread_local LatticeArena arena;
    return arena;
}

std::size_t LatticeArena::capacity() const noexcept {
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < chunkCount_; ++c) bytes += chunks_[c].size;
    return bytes;
}

// A chunk's block is allocated kAlignment bytes longer than its size, so that
// its size fits from the first aligned byte on.
std::byte* LatticeArena::start(std::size_t chunk) const noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(chunks_[chunk].memory.get());
    return reinterpret_cast<std::byte*>((address + kAlignment - 1) & ~static_cast<std::uintptr_t>(kAlignment - 1));
}

void* LatticeArena::take(std::size_t bytes) {
    bytes = roundedUp(std::max<std::size_t>(bytes, 1));
    // The current chunk, or a later one that a rewind left empty.
    for (std::size_t c = current_; c < chunkCount_; ++c) {
        const std::size_t from = c == current_ ? used_ : 0;
        if (chunks_[c].size - from >= bytes) {
            current_ = c;
            used_ = from + bytes;
            inUse_ += bytes;
            peak_ = std::max(peak_, inUse_);
            return start(c) + from;
        }
    }
    if (chunkCount_ == kMaxChunks) throw std::bad_alloc();
    // The first chunk holds what the largest filtering so far needed.
    const std::size_t size = roundedUp(std::max({bytes, capacity(), kFirstChunk, chunkCount_ == 0 ? largest_ : 0}));
    Chunk& chunk = chunks_[chunkCount_];
    chunk.memory.reset(new std::byte[size + kAlignment]);
    chunk.size = size;
    current_ = chunkCount_++;
    used_ = bytes;
    inUse_ += bytes;
    peak_ = std::max(peak_, inUse_);
    return start(current_);
}

// A filtering that needed several chunks gives them all back; the next
// filtering takes one in their place, as large as the most this one had in
// use and an eighth more, so that tiles a little larger fit too. (Taking it
// here could fail after the filtering succeeded.)
void LatticeArena::mergeChunks() noexcept {
    if (chunkCount_ <= 1) return;
    largest_ = std::max(largest_, peak_ + peak_ / 8);
    for (std::size_t c = 0; c < chunkCount_; ++c) chunks_[c] = Chunk{};
    chunkCount_ = 0;
}

LatticeArena::Scope::Scope(LatticeArena& arena) noexcept
    : arena_(arena),
      chunks_(arena.chunkCount_),
      current_(arena.current_),
      used_(arena.used_),
      inUse_(arena.inUse_),
      exceptions_(std::uncaught_exceptions()) {
    if (arena_.depth_++ == 0) arena_.peak_ = arena_.inUse_;
}

LatticeArena::Scope::~Scope() {
    LatticeArena& a = arena_;
    const bool failed = std::uncaught_exceptions() > exceptions_;
    if (failed) {
        for (std::size_t c = chunks_; c < a.chunkCount_; ++c) a.chunks_[c] = Chunk{};
        a.chunkCount_ = chunks_;
    }
    a.current_ = current_;
    a.used_ = used_;
    a.inUse_ = inUse_;
    if (--a.depth_ == 0 && !failed) a.mergeChunks();
}
