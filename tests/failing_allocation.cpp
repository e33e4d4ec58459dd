// Loaded into the program by a test (LD_PRELOAD): every allocation through
// operator new of 32 KiB or more fails with std::bad_alloc, as when memory
// runs out, so that the test sees what an exception that no operation handles
// does to the program.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size)
{
    if (size >= 32768) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
