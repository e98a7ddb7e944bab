#pragma once
#include <cstddef>

// Makes the program's operator new fail on purpose, to show that an operation
// hit by an allocation failure part-way releases what it had taken. Linking
// any of these functions replaces the global operator new and delete of the
// test program, which also refuses any request of a terabyte or more.
// Counting is per thread: only the calling thread's allocations
// count and fail.
namespace allocation_failure {

// From now on, the n-th allocation on this thread (n >= 1) throws
// std::bad_alloc; the counters start from zero.
void failNth(std::size_t n);

// Counts this thread's allocations and releases from now on without failing.
void count();

// From now on, calls `action` at the n-th allocation on this thread (n >= 1),
// which then goes ahead: a way to act at a known point inside an operation.
void onNth(std::size_t n, void (*action)());

// From now on, the n-th allocation made by any thread throws std::bad_alloc
// (once), for work spread over threads; disarm() stops it as well.
void failNthAnywhere(std::size_t n);

// From now on, every allocation on this thread of `bytes` or more throws
// std::bad_alloc: a memory too small for large blocks, such as frames.
void failFromSize(std::size_t bytes);

// Stops counting and failing on this thread.
void disarm();

// Allocations and releases made on this thread since failNth or count.
std::size_t allocations();
std::size_t releases();

// Calls `action` with the first, second, ... allocation failing until it runs
// through without reaching the failing one. Each failing run must throw
// std::bad_alloc and release exactly what it allocated; returns the number of
// failing runs, or throws std::logic_error naming the first run that broke
// the rule.
template <typename Action>
std::size_t everyFailurePoint(Action&& action);

}  // namespace allocation_failure

#include <new>
#include <stdexcept>
#include <string>

template <typename Action>
std::size_t allocation_failure::everyFailurePoint(Action&& action) {
    for (std::size_t n = 1;; ++n) {
        failNth(n);
        bool threw = false;
        try {
            action();
        } catch (const std::bad_alloc&) {
            threw = true;
        } catch (...) {
            disarm();
            throw;
        }
        const std::size_t made = allocations(), freed = releases();
        disarm();
        if (!threw) {
            if (made >= n) throw std::logic_error("failure at allocation " + std::to_string(n) + " was swallowed");
            return n - 1;
        }
        // The failed allocation counts as made but holds nothing.
        if (made - 1 != freed)
            throw std::logic_error("failure at allocation " + std::to_string(n) + ": " + std::to_string(made - 1) +
                                   " allocated, " + std::to_string(freed) + " released");
    }
}
