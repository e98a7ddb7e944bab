#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Working memory for the lattices of one thread, kept from one filtering to
// the next. A tile's lattice takes a few megabytes; taken from the allocator
// and handed back for every tile, those pages would fault in afresh each time
// (hundreds per tile, serialised in the kernel across threads). The arena
// keeps them instead, without retuning the allocator for the whole process.
//
// Memory is handed out from the top of a chunk and given back all at once,
// when the outermost LatticeArena::Scope ends. A filtering that needs more
// than the chunks hold gets another chunk; after it, the chunks make way for
// one that holds all it used (taken at the next filtering's first request),
// so that from then on the arena holds at least what the largest filtering
// needed, in one piece.
//
// One thread only: a filtering uses the arena of the thread it runs on.
class LatticeArena {
public:
    static constexpr std::size_t kAlignment = 64;

    LatticeArena() = default;
    LatticeArena(const LatticeArena&) = delete;
    LatticeArena& operator=(const LatticeArena&) = delete;

    // The calling thread's arena: made empty on first use, released when the
    // thread ends (for the engine's pool threads: when the pool goes).
    static LatticeArena& ofThisThread();

    // `bytes` of uninitialised storage aligned to kAlignment, valid until the
    // outermost Scope ends. Only while a Scope lives. Throws std::bad_alloc
    // when a new chunk cannot be had, leaving the arena as it was.
    void* take(std::size_t bytes);

    // Bytes held in chunks, in use or not (0 between a filtering that needed
    // several chunks and the next request).
    std::size_t capacity() const noexcept;

    // Everything taken while a scope lives is given back when it ends; nested
    // scopes give back only what was taken inside them. A scope left by an
    // exception also releases the chunks added inside it, so that a failed
    // filtering holds no memory that it took.
    class Scope {
    public:
        explicit Scope(LatticeArena& arena) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LatticeArena& arena_;
        std::size_t chunks_;  // chunks held when the scope began
        std::size_t current_, used_, inUse_;  // where handing out stood
        int exceptions_;
    };

private:
    struct Chunk {
        std::unique_ptr<std::byte[]> memory;
        std::size_t size = 0;
    };
    // Each chunk added is at least as large as all before it together, so a
    // handful always suffice.
    static constexpr std::size_t kMaxChunks = 40;

    std::byte* start(std::size_t chunk) const noexcept;
    void mergeChunks() noexcept;

    Chunk chunks_[kMaxChunks];
    std::size_t chunkCount_ = 0;  // chunks held
    std::size_t current_ = 0;     // the chunk being handed out from
    std::size_t used_ = 0;        // bytes handed out from it
    std::size_t inUse_ = 0;       // bytes handed out from all chunks
    std::size_t peak_ = 0;        // the most in use since the outermost scope began
    std::size_t largest_ = 0;     // the least size of a first chunk: what the largest filtering needed
    int depth_ = 0;               // scopes alive
};
