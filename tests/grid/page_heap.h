// A small page heap for the grid's tests: while a PageHeapScope lives, every C++ allocation of
// this program is placed against a no-access page, and freed memory is made no-access and never
// handed out again, so a read after free or past the end faults at once. A MemoryFaultWatch
// records every memory fault, whatever the machine raises it as (Wine, like 64-bit Windows,
// swallows a fault inside a window procedure and carries on), lets a read of freed memory go on
// where the fault names its address, and tells the test what it saw.
#pragma once
#include <windows.h>

#include <string>

class PageHeapScope {
public:
    PageHeapScope();
    ~PageHeapScope();
    PageHeapScope(const PageHeapScope&) = delete;
    PageHeapScope& operator=(const PageHeapScope&) = delete;
    // Allocations that did not fit the reserved area and came from the ordinary heap.
    static long Overflows();
    // Address space the page heap has handed out so far (each block with its guard page).
    static size_t Used();
};

// Whether an exception with `code` is a memory fault: an access violation, and what else a
// bad access can be raised as: an illegal instruction (every memory fault of 32-bit code under
// user-mode emulation, which has no trap number to tell Wine), a privileged instruction (a jump
// into memory that holds no code), a guard page, an in-page error, a misaligned access, a stack
// overflow, and the heap's and the stack cookie's own reports of corruption.
bool IsMemoryFault(DWORD code);

class MemoryFaultWatch {
public:
    MemoryFaultWatch();
    ~MemoryFaultWatch();
    MemoryFaultWatch(const MemoryFaultWatch&) = delete;
    MemoryFaultWatch& operator=(const MemoryFaultWatch&) = delete;
    long Count() const;
    // The first fault: "access violation 0xc0000005: read of 0x... at code 0x... (freed or guard
    // page-heap memory)", "illegal instruction 0xc000001d at code 0x..., no address given", or "".
    std::string First() const;
    void Reset();

private:
    PVOID m_handler = nullptr;
};
