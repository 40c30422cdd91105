// Catches this process's OutputDebugString lines (a vectored exception handler sees each one
// as a DBG_PRINTEXCEPTION_C exception carrying its exact text) while an object of it lives.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class DebugOutputCatcher {
public:
    DebugOutputCatcher();
    ~DebugOutputCatcher();
    DebugOutputCatcher(const DebugOutputCatcher&) = delete;
    DebugOutputCatcher& operator=(const DebugOutputCatcher&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* exception);
    void* m_handler;
    std::vector<std::string> m_lines;
};
