// A fixed table of secret ranges, filled and emptied with interlocked operations, so that the
// crash reporter can read it after a fault without a lock or the heap.
#include "credential_memory.h"

#include <malloc.h>

namespace {

const size_t kSlots = 16;

struct Slot {
    void* volatile base;
    volatile LONG size;
};

Slot g_slots[kSlots];

size_t PageRounded(size_t bytes)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize ? system.dwPageSize : 4096;
    return (bytes + page - 1) / page * page;
}

} // namespace

void* AllocateCredentialMemory(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const size_t size = PageRounded(bytes);
    void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory)
        return nullptr;
    for (Slot& slot : g_slots) {
        if (InterlockedCompareExchangePointer(const_cast<void**>(&slot.base), memory, nullptr) == nullptr) {
            InterlockedExchange(&slot.size, static_cast<LONG>(size));
            return memory;
        }
    }
    // No slot: memory the crash reporter would not know of is not handed out for secrets.
    VirtualFree(memory, 0, MEM_RELEASE);
    return nullptr;
}

void FreeCredentialMemory(void* memory)
{
    if (!memory)
        return;
    for (Slot& slot : g_slots) {
        if (slot.base == memory) {
            SecureZeroMemory(memory, static_cast<size_t>(slot.size));
            VirtualFree(memory, 0, MEM_RELEASE);
            InterlockedExchange(&slot.size, 0);
            InterlockedExchangePointer(const_cast<void**>(&slot.base), nullptr);
            return;
        }
    }
}

size_t CredentialMemoryRanges(ULONG64* bases, ULONG* sizes, size_t capacity)
{
    size_t count = 0;
    for (const Slot& slot : g_slots) {
        void* base = slot.base;
        const LONG size = slot.size;
        if (!base || size <= 0)
            continue;
        if (count < capacity) {
            bases[count] = reinterpret_cast<ULONG_PTR>(base);
            sizes[count] = static_cast<ULONG>(size);
        }
        ++count;
    }
    return count;
}

__attribute__((noinline)) void WipeSpentStack()
{
    // Well beyond what a window text's conversion or a header's formatting takes.
    const size_t kDepth = 32 * 1024;
    void* spent = alloca(kDepth);
    SecureZeroMemory(spent, kDepth);
}
