/*
 * Replaces the process's allocation functions so that heap calls made on one thread while a Scope
 * is open are counted. Without a sanitizer, malloc, calloc, realloc, the aligned allocators and
 * free are defined here with C linkage and forward to glibc's __libc_ entry points, and operator
 * new and delete reach those same entry points through rawAllocate and rawFree, so each C++
 * allocation is counted once and not again inside malloc. Under a sanitizer only the C++ operators
 * are replaced, and they allocate through std::malloc. A Scope zeroes the thread's counts and
 * turns counting on; stop turns it off and keeps a snapshot.
 */
#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// A sanitizer runtime owns malloc and free itself: there only the C++
// allocation functions are replaced, and they allocate through it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KESTROW_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KESTROW_SANITIZER_OWNS_MALLOC 1
 #endif
#endif

#if ! KESTROW_SANITIZER_OWNS_MALLOC
// The C library's own allocator, which the replacements below forward to.
extern "C"
{
// These reach glibc's allocator directly; calling malloc here would land in the replacement below
// and recurse.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}
#endif

namespace
{
// Plain thread-local values: reading them neither allocates nor locks.
thread_local bool counting = false;
thread_local std::uint64_t allocationCount = 0;
thread_local std::uint64_t releaseCount = 0;

void noteAllocation() noexcept
{
    // Outside a Scope nothing is counted, so allocations made before or between scopes leave the
    // counts alone.
    if (counting)
        ++allocationCount;
}

void noteRelease (void* p) noexcept
{
    // Freeing a null pointer does nothing, so it is not counted as a release.
    if (counting && p != nullptr)
        ++releaseCount;
}

#if KESTROW_SANITIZER_OWNS_MALLOC
void* rawAllocate (std::size_t size) { return std::malloc (size); }
void* rawAllocateAligned (std::size_t alignment, std::size_t size)
{
    // Rounds the size up to a multiple of the alignment, as the C standard's aligned_alloc
    // expects: a size of 100 at alignment 64 becomes (163 / 64) * 64 = 128.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}
void rawFree (void* p) { std::free (p); }
#else
void* rawAllocate (std::size_t size) { return __libc_malloc (size); }
void* rawAllocateAligned (std::size_t alignment, std::size_t size) { return __libc_memalign (alignment, size); }
void rawFree (void* p) { __libc_free (p); }
#endif

void* allocateOrThrow (std::size_t size)
{
    // Counted before the call, so an allocation that fails still counts.
    noteAllocation();
    // operator new must return a distinct non-null pointer even for size 0, so 0 asks for one
    // byte.
    if (void* p = rawAllocate (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = rawAllocateAligned ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    noteRelease (p);
    rawFree (p);
}
} // namespace

namespace allocationcounter
{
Scope::Scope()
{
    // The counts are zeroed before counting is switched on, so the Scope starts from zero on this
    // thread.
    allocationCount = 0;
    releaseCount = 0;
    counting = true;
}

Scope::~Scope() { stop(); }

Counts Scope::stop()
{
    // Only the first stop takes a snapshot; a later call, such as the destructor's, returns that
    // same result even if another Scope has since reset the counts.
    if (running)
    {
        counting = false;
        result = { allocationCount, releaseCount };
        running = false;
    }
    return result;
}
} // namespace allocationcounter

#if ! KESTROW_SANITIZER_OWNS_MALLOC
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Every realloc counts as one allocation and none as a release, whether it grows, shrinks or
    // gets a null pointer.
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // Rejects an alignment below the pointer size or not a power of two, such as 4 on a 64-bit
    // system or 24, with EINVAL and counts nothing.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    // On failure *result is left as it was.
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

// C and C++ frees go through the same path, so both count as releases.
void free (void* p) { release (p); }
}
#endif

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    // The nothrow form returns null on failure instead of throwing.
    return rawAllocate (size == 0 ? 1 : size);
}
// Delegates to the single-object form, so it is counted once.
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
// Each delete form ignores size and alignment, since the raw free takes only the pointer.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
