#pragma once

#include <cstdint>

// Counts heap calls made on one thread of a test process. Linking this file
// replaces the process's allocation functions (operator new and delete in every
// form, malloc, calloc, realloc, the aligned allocators and free) with ones
// that forward to the C library's allocator and count while the calling thread
// has asked them to. A bundle the process loads reaches them too, because the
// dynamic linker resolves the bundle's references to the executable's
// definitions. Under a sanitizer, which owns malloc and free, only operator
// new and delete are counted.
namespace allocationcounter
{
struct Counts
{
    std::uint64_t allocations = 0;
    std::uint64_t releases = 0;
};

// Counts this thread's heap calls from construction until destruction (or `stop`).
class Scope
{
public:
    Scope();
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    // Stops counting and returns what was counted.
    Counts stop();

private:
    Counts result;
    bool running = true;
};
} // namespace allocationcounter
