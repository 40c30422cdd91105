// CWindowsError: the exception for a Windows call that failed unexpectedly. It keeps the
// call's error code and a description of what failed, and turns both into readable text; and
// the one function that gives the text of a Windows error code everywhere in the program.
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

    DWORD Code() const { return m_code; }
    const std::string& Context() const { return m_context; }

private:
    DWORD m_code;
    std::string m_context;
};

// The program's one text for the Windows error `code`: WinINet's own message table for 12000 to
// 12999, the system's for any other code, without its closing line end; empty when unknown.
std::string SystemErrorText(DWORD code);

// The same text for a code outside WinINet's range, written into `text` (`size` bytes, at least
// one) without allocating or loading anything, for code that runs where the heap may be broken;
// its length, 0 (and `text` empty) when the system has no text for `code`.
DWORD SystemErrorText(DWORD code, char* text, DWORD size);

// How a failed step is shown: "<step>\n\nError code <n>: <SystemErrorText>".
std::string FailureText(const std::string& step, DWORD code);
