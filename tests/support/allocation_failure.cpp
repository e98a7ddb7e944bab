#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

struct ThreadCounters {
    bool armed = false;
    std::size_t failAt = 0;  // 0: never
    void (*actAt)() = nullptr;
    std::size_t allocations = 0;
    std::size_t releases = 0;
    std::size_t failFromBytes = 0;  // 0: never
};

thread_local ThreadCounters counters;

std::atomic<std::size_t> anywhereFailAt{0};  // 0: never
std::atomic<std::size_t> anywhereAllocations{0};

// No machine here has a terabyte to give; refusing such requests up front
// makes them fail the same way with and without a sanitizer (whose malloc
// would abort on them rather than fail).
constexpr std::size_t kLargestRequest = std::size_t{1} << 40;

void* allocate(std::size_t size) {
    if (anywhereFailAt.load(std::memory_order_relaxed) != 0 &&
        anywhereAllocations.fetch_add(1) + 1 == anywhereFailAt.load())
        throw std::bad_alloc();
    if (counters.armed) {
        ++counters.allocations;
        if (counters.allocations == counters.failAt) {
            if (!counters.actAt) throw std::bad_alloc();
            counters.actAt();
        }
        if (counters.failFromBytes != 0 && size >= counters.failFromBytes) throw std::bad_alloc();
    }
    if (size >= kLargestRequest) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void release(void* p) noexcept {
    if (!p) return;
    if (counters.armed) ++counters.releases;
    std::free(p);
}

}  // namespace

namespace allocation_failure {

void failNth(std::size_t n) { counters = {true, n, nullptr, 0, 0}; }
void count() { counters = {true, 0, nullptr, 0, 0}; }
void onNth(std::size_t n, void (*action)()) { counters = {true, n, action, 0, 0}; }
void failFromSize(std::size_t bytes) { counters = {true, 0, nullptr, 0, 0, bytes}; }
void failNthAnywhere(std::size_t n) {
    anywhereAllocations = 0;
    anywhereFailAt = n;
}
void disarm() {
    counters.armed = false;
    anywhereFailAt = 0;
}
std::size_t allocations() { return counters.allocations; }
std::size_t releases() { return counters.releases; }

}  // namespace allocation_failure

// Every unaligned form is replaced, so that none of them falls through to a
// sanitizer's own allocator while its partner comes here.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
