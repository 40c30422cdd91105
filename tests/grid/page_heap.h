// A small page heap for the grid's tests: while a PageHeapScope lives, every C++ allocation of
// this program is placed against a no-access page, and freed memory is made no-access and never
// handed out again, so a read after free or past the end faults at once. An AccessViolationWatch
// records every access violation (Wine, like 64-bit Windows, swallows a fault inside a window
// procedure and carries on), lets a read of freed memory go on, and tells the test what it saw.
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

class AccessViolationWatch {
public:
    AccessViolationWatch();
    ~AccessViolationWatch();
    AccessViolationWatch(const AccessViolationWatch&) = delete;
    AccessViolationWatch& operator=(const AccessViolationWatch&) = delete;
    long Count() const;
    // The first violation: "read of 0x... at code 0x... (freed page-heap memory)", or "".
    std::string First() const;
    void Reset();

private:
    PVOID m_handler = nullptr;
};
