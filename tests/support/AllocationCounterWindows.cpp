// The heap-call counter on Windows. Every module of the process (the test
// program, a bundle it loads) reaches the C runtime's heap through its own
// import table, and each module's statically linked C++ runtime builds
// operator new and delete on malloc and free. A scope therefore points the
// import-table entries for msvcrt's malloc, calloc, realloc, free and aligned
// allocators, and for the process heap's HeapAlloc, HeapReAlloc and HeapFree,
// of every module outside the Windows folder at counting functions that
// forward to the original ones. Every scope patches the entries not yet
// patched, so modules loaded since the last scope are counted too.
//
// Only the thread that opened the scope is counted. Its identifier and the
// counts are plain atomics: MinGW's thread-local storage allocates on a
// thread's first use, which would call back into the counter.
#include "tests/support/AllocationCounter.h"

#include <windows.h>
// After windows.h, which it needs.
#include <winternl.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cwchar>
#include <string>

namespace
{
std::atomic<DWORD> countedThread { 0 }; // no thread has the identifier 0
std::atomic<std::uint64_t> allocationCount { 0 };
std::atomic<std::uint64_t> releaseCount { 0 };

bool onCountedThread() noexcept
{
    return GetCurrentThreadId() == countedThread.load (std::memory_order_relaxed);
}

void noteAllocation() noexcept
{
    if (onCountedThread())
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

void noteRelease (const void* p) noexcept
{
    if (p != nullptr && onCountedThread())
        releaseCount.fetch_add (1, std::memory_order_relaxed);
}

// The functions the counting ones forward to, as the C runtime and the
// system export them.
struct Originals
{
    void* (__cdecl* malloc) (std::size_t) = nullptr;
    void* (__cdecl* calloc) (std::size_t, std::size_t) = nullptr;
    void* (__cdecl* realloc) (void*, std::size_t) = nullptr;
    void (__cdecl* free) (void*) = nullptr;
    void* (__cdecl* alignedMalloc) (std::size_t, std::size_t) = nullptr;
    void* (__cdecl* alignedOffsetMalloc) (std::size_t, std::size_t, std::size_t) = nullptr;
    void* (__cdecl* alignedRealloc) (void*, std::size_t, std::size_t) = nullptr;
    void* (__cdecl* alignedOffsetRealloc) (void*, std::size_t, std::size_t, std::size_t) = nullptr;
    void (__cdecl* alignedFree) (void*) = nullptr;
    LPVOID (WINAPI* heapAlloc) (HANDLE, DWORD, SIZE_T) = nullptr;
    LPVOID (WINAPI* heapReAlloc) (HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
    BOOL (WINAPI* heapFree) (HANDLE, DWORD, LPVOID) = nullptr;
} originals;

void* __cdecl countedMalloc (std::size_t size)
{
    noteAllocation();
    return originals.malloc (size);
}

void* __cdecl countedCalloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return originals.calloc (count, size);
}

void* __cdecl countedRealloc (void* p, std::size_t size)
{
    noteAllocation();
    return originals.realloc (p, size);
}

void __cdecl countedFree (void* p)
{
    noteRelease (p);
    originals.free (p);
}

void* __cdecl countedAlignedMalloc (std::size_t size, std::size_t alignment)
{
    noteAllocation();
    return originals.alignedMalloc (size, alignment);
}

void* __cdecl countedAlignedOffsetMalloc (std::size_t size, std::size_t alignment, std::size_t offset)
{
    noteAllocation();
    return originals.alignedOffsetMalloc (size, alignment, offset);
}

void* __cdecl countedAlignedRealloc (void* p, std::size_t size, std::size_t alignment)
{
    noteAllocation();
    return originals.alignedRealloc (p, size, alignment);
}

void* __cdecl countedAlignedOffsetRealloc (void* p, std::size_t size, std::size_t alignment, std::size_t offset)
{
    noteAllocation();
    return originals.alignedOffsetRealloc (p, size, alignment, offset);
}

void __cdecl countedAlignedFree (void* p)
{
    noteRelease (p);
    originals.alignedFree (p);
}

LPVOID WINAPI countedHeapAlloc (HANDLE heap, DWORD flags, SIZE_T size)
{
    noteAllocation();
    return originals.heapAlloc (heap, flags, size);
}

LPVOID WINAPI countedHeapReAlloc (HANDLE heap, DWORD flags, LPVOID p, SIZE_T size)
{
    noteAllocation();
    return originals.heapReAlloc (heap, flags, p, size);
}

BOOL WINAPI countedHeapFree (HANDLE heap, DWORD flags, LPVOID p)
{
    noteRelease (p);
    return originals.heapFree (heap, flags, p);
}

// One counted function: where it comes from, where its original is kept.
struct Hook
{
    const char* library;
    const char* name;
    void* original;
    void* counted;
};

template <typename Function>
void* address (Function* f)
{
    return reinterpret_cast<void*> (f);
}

// The original of each hooked function resolved, as the loader resolved the
// import tables (GetProcAddress follows forwarded exports the same way).
template <typename Function>
Hook hook (const char* library, const char* name, Function*& original, Function* counted)
{
    original = reinterpret_cast<Function*> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleA (library), name)));
    return { library, name, address (original), address (counted) };
}

const std::array<Hook, 12>& hooks()
{
    static const std::array<Hook, 12> table { {
        hook ("msvcrt.dll", "malloc", originals.malloc, countedMalloc),
        hook ("msvcrt.dll", "calloc", originals.calloc, countedCalloc),
        hook ("msvcrt.dll", "realloc", originals.realloc, countedRealloc),
        hook ("msvcrt.dll", "free", originals.free, countedFree),
        hook ("msvcrt.dll", "_aligned_malloc", originals.alignedMalloc, countedAlignedMalloc),
        hook ("msvcrt.dll", "_aligned_offset_malloc", originals.alignedOffsetMalloc, countedAlignedOffsetMalloc),
        hook ("msvcrt.dll", "_aligned_realloc", originals.alignedRealloc, countedAlignedRealloc),
        hook ("msvcrt.dll", "_aligned_offset_realloc", originals.alignedOffsetRealloc, countedAlignedOffsetRealloc),
        hook ("msvcrt.dll", "_aligned_free", originals.alignedFree, countedAlignedFree),
        hook ("kernel32.dll", "HeapAlloc", originals.heapAlloc, countedHeapAlloc),
        hook ("kernel32.dll", "HeapReAlloc", originals.heapReAlloc, countedHeapReAlloc),
        hook ("kernel32.dll", "HeapFree", originals.heapFree, countedHeapFree),
    } };
    return table;
}

// The counting function for an import-table entry that holds `target`, or null.
void* countedFor (void* target)
{
    for (const auto& h : hooks())
        if (h.original != nullptr && h.original == target)
            return h.counted;
    return nullptr;
}

void replaceEntry (void** entry, void* counted)
{
    DWORD previous = 0;
    if (VirtualProtect (entry, sizeof (void*), PAGE_READWRITE, &previous))
    {
        *entry = counted;
        VirtualProtect (entry, sizeof (void*), previous, &previous);
    }
}

// Points every import-table entry of the module that holds a hooked original
// at its counting function; entries patched before are left as they are.
void patchImportTable (HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;

    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress);
         library->Name != 0;
         ++library)
    {
        for (auto* entry = reinterpret_cast<void**> (base + library->FirstThunk); *entry != nullptr; ++entry)
            if (void* counted = countedFor (*entry))
                replaceEntry (entry, counted);
    }
}

// The Windows folder, as the loader names modules loaded from it.
const std::wstring& windowsFolder()
{
    static const std::wstring folder = []
    {
        wchar_t path[MAX_PATH];
        const UINT length = GetWindowsDirectoryW (path, MAX_PATH);
        return std::wstring (path, length < MAX_PATH ? length : 0);
    }();
    return folder;
}

bool insideWindowsFolder (const UNICODE_STRING& modulePath)
{
    const auto& folder = windowsFolder();
    return ! folder.empty() && modulePath.Length / sizeof (wchar_t) >= folder.size()
           && _wcsnicmp (modulePath.Buffer, folder.c_str(), folder.size()) == 0;
}

// The program's own modules: everything loaded from outside the Windows
// folder, as the process's loader list holds them (read from memory, so a
// scope costs no system call unless an entry is patched).
void patchLoadedModules()
{
    const LIST_ENTRY* modules = &NtCurrentTeb()->ProcessEnvironmentBlock->Ldr->InMemoryOrderModuleList;
    for (const LIST_ENTRY* link = modules->Flink; link != modules; link = link->Flink)
    {
        const auto* module = CONTAINING_RECORD (link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        if (! insideWindowsFolder (module->FullDllName))
            patchImportTable (static_cast<HMODULE> (module->DllBase));
    }
}
} // namespace

namespace allocationcounter
{
Scope::Scope()
{
    patchLoadedModules();
    allocationCount = 0;
    releaseCount = 0;
    countedThread = GetCurrentThreadId();
}

Scope::~Scope() { stop(); }

Counts Scope::stop()
{
    if (running)
    {
        countedThread = 0;
        result = { allocationCount.load(), releaseCount.load() };
        running = false;
    }
    return result;
}
} // namespace allocationcounter
