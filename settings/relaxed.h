#pragma once
#include <atomic>

// A value that several threads read and write without a lock. Each access is
// whole (never torn) and relaxed: a reader sees either the old or the new value.
template <typename T>
class Relaxed {
public:
    constexpr Relaxed(T initial = T{}) noexcept : value_(initial) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed& other) noexcept { return *this = other.get(); }

    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
    T get() const noexcept { return value_.load(std::memory_order_relaxed); }
    Relaxed& operator=(T v) noexcept {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    static_assert(std::atomic<T>::is_always_lock_free);
    std::atomic<T> value_;
};
