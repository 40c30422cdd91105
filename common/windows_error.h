// CWindowsError: the exception for a Windows call that failed unexpectedly. It keeps the
// call's error code and a description of what failed, and turns both into readable text.
#pragma once
#include <windows.h>

#include <string>

#include "printf_like.h"

class CWindowsError {
public:
    // Takes GetLastError() before anything else can change it, then formats the context
    // printf-style (cut at 8191 characters).
    explicit CWindowsError(const char* format, ...) PRINTF_LIKE(2, 3);
    CWindowsError(const CWindowsError& other) = default;
    CWindowsError& operator=(const CWindowsError& other) = default;
    ~CWindowsError() = default;

    // "WIN32 API Error: <code>  <system message>\n<context>", for diagnostics.
    virtual std::string FullMessage() const;

    // The system's text for the code: WinINet's own message table for 12000 to 12999, the
    // system's for any other code; one trailing line feed removed; empty when unknown.
    std::string SystemMessageText() const;

    DWORD Code() const { return m_code; }
    const std::string& Context() const { return m_context; }

private:
    DWORD m_code;
    std::string m_context;
};

// The system's text for the Windows error `code`, as CWindowsError::SystemMessageText gives it.
std::string SystemMessageText(DWORD code);
