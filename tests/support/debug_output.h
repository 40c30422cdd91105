// Catches this process's OutputDebugString lines while an object of it lives: a vectored
// exception handler sees each line as a DBG_PRINTEXCEPTION_C exception carrying its exact text,
// before any debugger would. Lines from every thread are kept, in order.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // The lines caught so far, each without its terminating NUL.
    std::vector<std::string> lines() const;

    // True when a line caught so far contains `text`.
    bool Contains(const std::string& text) const;

private:
    void* m_handler;
};
