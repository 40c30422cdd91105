// CF_TEXT clipboard copy with line-end normalisation and a short wait for a busy clipboard.
#include "clipboard.h"

#include <windows.h>
#include <string.h>

#include <string>


namespace {

// Another program may hold the clipboard for a moment (clipboard managers, remote desktop).
const int kOpenAttempts = 10;
const DWORD kOpenRetryDelayMs = 30;

bool OpenClipboardPatiently(HWND owner)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(owner))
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

// A hidden message-only window that owns the clipboard during one copy when the caller has no
// window of its own. The clipboard keeps its data after the owner is destroyed.
class ScopedClipboardOwner {
public:
    explicit ScopedClipboardOwner(bool needed)
        : m_window(needed ? CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            GetModuleHandleA(nullptr), nullptr)
                          : nullptr)
    {
    }
    ~ScopedClipboardOwner()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    ScopedClipboardOwner(const ScopedClipboardOwner&) = delete;
    ScopedClipboardOwner& operator=(const ScopedClipboardOwner&) = delete;
    HWND get() const { return m_window; }

private:
    HWND m_window;
};

// The text as a movable global block for CF_TEXT; nullptr when the memory cannot be had.
HGLOBAL GlobalCopy(const std::string& text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory)
        return nullptr;
    char* target = static_cast<char*>(GlobalLock(memory));
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    memcpy(target, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    return memory;
}

} // namespace

bool CopyTextToClipboard(HWND owner, const char* text)
{
    // The block is made before the clipboard is opened, so that a failed allocation leaves
    // the clipboard as it was.
    HGLOBAL memory = GlobalCopy(WithCrLfLineEnds(text));
    if (!memory)
        return false;
    ScopedClipboardOwner ownWindow(owner == nullptr);
    if (!owner)
        owner = ownWindow.get();
    if (!owner || !OpenClipboardPatiently(owner)) {
        GlobalFree(memory);
        return false;
    }
    bool stored = EmptyClipboard() != FALSE;
    // On success the clipboard owns the memory; on failure it is still ours.
    stored = stored && SetClipboardData(CF_TEXT, memory) != nullptr;
    if (!stored)
        GlobalFree(memory);
    CloseClipboard();
    return stored;
}
