// The grid tests' page heap and memory-fault watch. operator new and delete are replaced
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

// Codes the SDK's headers do not all name.
const DWORD kHeapCorruption = 0xC0000374;
const DWORD kStackBufferOverrun = 0xC0000409;

volatile LONG g_faults = 0;
char g_firstFault[200] = "";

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

// What a memory fault is called in the watch's report.
const char* FaultName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_GUARD_PAGE: return "guard page";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case kHeapCorruption: return "heap corruption";
    case kStackBufferOverrun: return "stack buffer overrun";
    default: return "exception";
    }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!IsMemoryFault(record->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    // Only an access violation and an in-page error name the kind of access and the address.
    const bool named = (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION
                        || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR)
        && record->NumberParameters >= 2;
    const ULONG_PTR kind = named ? record->ExceptionInformation[0] : 0;
    void* target = named ? reinterpret_cast<void*>(record->ExceptionInformation[1]) : nullptr;
    const bool freed = named && InArena(target);
    if (InterlockedIncrement(&g_faults) == 1) {
        if (named) {
            snprintf(g_firstFault, sizeof g_firstFault, "%s 0x%08lx: %s of %p at code %p%s",
                     FaultName(record->ExceptionCode), static_cast<unsigned long>(record->ExceptionCode),
                     kind == 1 ? "write" : kind == 8 ? "execution" : "read", target, record->ExceptionAddress,
                     freed ? " (freed or guard page-heap memory)" : "");
        } else {
            snprintf(g_firstFault, sizeof g_firstFault, "%s 0x%08lx at code %p, no address given",
                     FaultName(record->ExceptionCode), static_cast<unsigned long>(record->ExceptionCode),
                     record->ExceptionAddress);
        }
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

bool IsMemoryFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_GUARD_PAGE:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_STACK_OVERFLOW:
    case kHeapCorruption:
    case kStackBufferOverrun:
        return true;
    default:
        return false;
    }
}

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

MemoryFaultWatch::MemoryFaultWatch()
{
    Reset();
    m_handler = AddVectoredExceptionHandler(1, OnException);
}

MemoryFaultWatch::~MemoryFaultWatch()
{
    if (m_handler)
        RemoveVectoredExceptionHandler(m_handler);
}

long MemoryFaultWatch::Count() const
{
    return g_faults;
}

std::string MemoryFaultWatch::First() const
{
    return g_firstFault;
}

void MemoryFaultWatch::Reset()
{
    InterlockedExchange(&g_faults, 0);
    g_firstFault[0] = '\0';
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
