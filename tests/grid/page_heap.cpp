// The grid tests' page heap and access-violation watch. operator new and delete are replaced
// for this test program only; outside a PageHeapScope they are the ordinary heap's.
#include "page_heap.h"

#include <stdio.h>
#include <stdlib.h>

#include <new>

namespace {

const SIZE_T kPage = 4096;
const SIZE_T kAlignment = 16;
// Address space for the page heap: every allocation takes its own pages plus a guard page.
const SIZE_T kArenaSize = sizeof(void*) == 8 ? (SIZE_T(1) << 31) : (SIZE_T(1) << 28);
const DWORD kMagic = 0x50484541;  // header of a page-heap block, right before it

struct BlockHeader {
    char* base;        // the block's first committed page
    DWORD pages;       // committed pages of the block, header included
    DWORD magic;
};

char* g_arena = nullptr;
volatile LONG_PTR g_cursor = 0;   // offset of the next free page in the arena
volatile LONG g_active = 0;
volatile LONG g_overflows = 0;

volatile LONG g_violations = 0;
char g_firstViolation[200] = "";

bool InArena(const void* p)
{
    return g_arena && static_cast<const char*>(p) >= g_arena && static_cast<const char*>(p) < g_arena + kArenaSize;
}

void* PageAllocate(size_t size)
{
    const SIZE_T data = (size + kAlignment - 1) / kAlignment * kAlignment;
    const SIZE_T pages = (data + sizeof(BlockHeader) + kPage - 1) / kPage;
    const LONG_PTR span = static_cast<LONG_PTR>((pages + 1) * kPage);  // the data pages and the guard
#ifdef _WIN64
    const LONG_PTR start = InterlockedExchangeAdd64(&g_cursor, span);
#else
    const LONG_PTR start = InterlockedExchangeAdd(&g_cursor, span);
#endif
    if (static_cast<SIZE_T>(start + span) > kArenaSize) {
        InterlockedIncrement(&g_overflows);
        return nullptr;
    }
    char* base = g_arena + start;
    if (!VirtualAlloc(base, pages * kPage, MEM_COMMIT, PAGE_READWRITE))
        return nullptr;
    char* block = base + pages * kPage - data;  // ends at the guard page
    BlockHeader* header = reinterpret_cast<BlockHeader*>(block) - 1;
    header->base = base;
    header->magic = kMagic;
    header->pages = static_cast<DWORD>(pages);
    return block;
}

void PageFree(void* p)
{
    BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
    if (header->magic != kMagic)
        return;  // not a block of ours (or freed twice: the read above then faults and is seen)
    header->magic = 0;
    VirtualFree(header->base, header->pages * kPage, MEM_DECOMMIT);  // no access from now on, never reused
}

void* Allocate(size_t size)
{
    if (g_active) {
        if (void* p = PageAllocate(size))
            return p;
    }
    return malloc(size ? size : 1);
}

void Release(void* p)
{
    if (!p)
        return;
    if (InArena(p))
        PageFree(p);
    else
        free(p);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    const ULONG_PTR kind = record->NumberParameters >= 2 ? record->ExceptionInformation[0] : 0;
    void* target = record->NumberParameters >= 2 ? reinterpret_cast<void*>(record->ExceptionInformation[1]) : nullptr;
    const bool freed = InArena(target);
    if (InterlockedIncrement(&g_violations) == 1) {
        snprintf(g_firstViolation, sizeof g_firstViolation, "%s of %p at code %p%s",
                 kind == 1 ? "write" : kind == 8 ? "execution" : "read", target, record->ExceptionAddress,
                 freed ? " (freed or guard page-heap memory)" : "");
    }
    if (freed) {
        // Let the faulting code go on reading zeros, so that one fault does not hide the next
        // step; the test fails on the count anyway.
        char* page = reinterpret_cast<char*>(reinterpret_cast<ULONG_PTR>(target) / kPage * kPage);
        if (VirtualAlloc(page, kPage, MEM_COMMIT, PAGE_READWRITE))
            return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

PageHeapScope::PageHeapScope()
{
    if (!g_arena)
        g_arena = static_cast<char*>(VirtualAlloc(nullptr, kArenaSize, MEM_RESERVE, PAGE_NOACCESS));
    InterlockedExchange(&g_active, g_arena ? 1 : 0);
}

PageHeapScope::~PageHeapScope()
{
    InterlockedExchange(&g_active, 0);
}

long PageHeapScope::Overflows()
{
    return g_overflows;
}

size_t PageHeapScope::Used()
{
    return static_cast<size_t>(g_cursor);
}

AccessViolationWatch::AccessViolationWatch()
{
    Reset();
    m_handler = AddVectoredExceptionHandler(1, OnException);
}

AccessViolationWatch::~AccessViolationWatch()
{
    if (m_handler)
        RemoveVectoredExceptionHandler(m_handler);
}

long AccessViolationWatch::Count() const
{
    return g_violations;
}

std::string AccessViolationWatch::First() const
{
    return g_firstViolation;
}

void AccessViolationWatch::Reset()
{
    InterlockedExchange(&g_violations, 0);
    g_firstViolation[0] = '\0';
}

// The replaced allocation functions of this program.
void* operator new(size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
