// CF_TEXT clipboard copy with line-end normalisation and a short wait for a busy clipboard.
#include "clipboard.h"

#include <windows.h>
#include <string.h>

#include <string>

#include "windows_error.h"

namespace {

// Another program may hold the clipboard for a moment (clipboard managers, remote desktop).
const int kOpenAttempts = 10;
const DWORD kOpenRetryDelayMs = 30;

bool OpenClipboardPatiently()
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(nullptr))
            return true;
        Sleep(kOpenRetryDelayMs);
    }
    return false;
}

std::string WithCrLfLineEnds(const char* text)
{
    std::string result;
    result.reserve(strlen(text) + 16);
    for (const char* p = text; *p; ++p) {
        if (*p == '\r')
            continue;
        if (*p == '\n')
            result += '\r';
        result += *p;
    }
    return result;
}

} // namespace

bool CopyTextToClipboard(const char* text)
{
    const std::string normalised = WithCrLfLineEnds(text);
    if (!OpenClipboardPatiently())
        return false;
    EmptyClipboard();

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, normalised.size() + 1);
    if (!memory) {
        CWindowsError error("GlobalAlloc failed");
        CloseClipboard();
        throw error;
    }
    char* target = static_cast<char*>(GlobalLock(memory));
    memcpy(target, normalised.c_str(), normalised.size() + 1);
    GlobalUnlock(memory);

    // On success the clipboard owns the memory; on failure it is still ours.
    const bool stored = SetClipboardData(CF_TEXT, memory) != nullptr;
    if (!stored)
        GlobalFree(memory);
    CloseClipboard();
    return stored;
}
