// The core's one seam with whatever runs it: zero-filled scratch memory
// and a poll for interrupts. A plug-in links the implementation over the
// host's allocator and interrupt state (host/host.cpp); the core's own
// tests link one over the C library (core/memory_libc.cpp). Every block the
// core holds is a Scratch, which gives it back when it goes.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace colljac {
namespace memory {

// `count` zero-filled elements of `element_size` bytes; fails with
// "tooLarge" past the address space and "outOfMemory" when refused, so that
// it is never null for a count above 0.
void* allocate_zeroed(std::size_t count, std::size_t element_size);
// Gives a block back (null: nothing). Over the host: nothing at all while
// the host is unwinding its own error, which reclaims the block itself.
void release(void* block) noexcept;
// Lets a pending interrupt (Ctrl+C) end a long computation between two of
// its steps; cheap, and a no-op where nothing can interrupt.
void poll_interrupt();

}  // namespace memory

// A zero-filled block of `count` elements, owned: given back when it goes.
template <class T>
class Scratch {
public:
    Scratch() = default;
    explicit Scratch(std::int64_t count)
        : data_(static_cast<T*>(memory::allocate_zeroed(checked(count), sizeof(T)))), count_(count) {}
    Scratch(Scratch&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    Scratch& operator=(Scratch&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        return *this;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { memory::release(data_); }

    T* data() const { return data_; }
    T& operator[](std::int64_t k) const { return data_[k]; }
    // Hands the block to a new owner (a host array it becomes part of).
    T* release() {
        count_ = 0;
        return std::exchange(data_, nullptr);
    }
    std::int64_t size() const { return count_; }

private:
    static std::size_t checked(std::int64_t count) {
        if (count < 0) fail("tooLarge", "internal size is negative");
        return static_cast<std::size_t>(count);
    }
    T* data_ = nullptr;
    std::int64_t count_ = 0;
};

}  // namespace colljac
