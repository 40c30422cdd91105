// The other thread that holds the clipboard with its own window.
#include "clipboard_holder.h"

#include <string.h>

void ClipboardHolder::PumpUntil(HANDLE event, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // The unsigned subtraction keeps `elapsed` right even when GetTickCount wraps around
        // between the two readings.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return;
        // With a null event no handle is waited on, so only a message or the end of the remaining
        // time wakes this; that is how the release delay is spent still answering messages.
        const DWORD wait = MsgWaitForMultipleObjects(event ? 1 : 0, &event, FALSE, timeoutMs - elapsed,
                                                     QS_ALLINPUT);
        if (event && wait == WAIT_OBJECT_0)
            return;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void ClipboardHolder::Run()
{
    HWND window = CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    bool opened = false;
    // Up to 100 tries, 20 ms apart; the assignment inside the condition ends the loop as soon as
    // the clipboard opens.
    for (int attempt = 0; window && attempt < 100 && !(opened = OpenClipboard(window) != FALSE); ++attempt)
        Sleep(20);
    if (opened) {
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, m_text.size() + 1);
        if (memory) {
            memcpy(GlobalLock(memory), m_text.c_str(), m_text.size() + 1);
            GlobalUnlock(memory);
            m_ok = SetClipboardData(CF_TEXT, memory) != nullptr;
            if (!m_ok)
                GlobalFree(memory);
        }
    }
    // Set even when opening or storing failed, so WaitUntilHeld returns at once and reports the
    // failure through m_ok.
    SetEvent(m_held);
    if (opened) {
        PumpUntil(m_release, 10000);
        PumpUntil(nullptr, m_releaseDelayMs);
        CloseClipboard();
    }
    SetEvent(m_closed);
    PumpUntil(m_stop, 10000);
    if (window)
        DestroyWindow(window);
}
