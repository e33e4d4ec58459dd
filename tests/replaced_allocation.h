// The allocation functions of a test program, replaced: every allocation is
// counted, and those of a chosen range of sizes fail as when memory runs out.
// A test program includes this once (the sanitizer build keeps the
// sanitizers' own allocation functions where a test says so).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation {
inline std::atomic<long> count{0};
// Sizes from fail_from to fail_to fail; none while fail_to is 0.
inline std::size_t fail_from = 0, fail_to = 0;
}  // namespace allocation

// The replacements pair malloc with free; GCC cannot see that through
// inlining and warns about a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    allocation::count++;
    if (allocation::fail_to != 0 && size >= allocation::fail_from && size <= allocation::fail_to)
        throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
