// Counts the benchmark program's heap allocations: a benchmark includes this in its one
// source file, which replaces the global operator new, and reads z9bench::Allocations
// around the rounds whose allocations it reports.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace z9bench {
inline std::atomic<long long> Allocations{0};
}  // namespace z9bench

void* operator new(std::size_t size) {
    z9bench::Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
