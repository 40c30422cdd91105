// A clipboard kept busy by another thread of the test, so that tests see what the code does
// when it cannot have the clipboard.
#pragma once
#include <windows.h>

#include <string>
#include <thread>

// Another thread that opens the clipboard with its own window, puts `text` on it and keeps
// it open until asked to let go (or 10 s pass). It answers messages throughout, since the
// clipboard's next user sends its owner window WM_DESTROYCLIPBOARD. The window matters under
// Wine: there, a second OpenClipboard without a window succeeds while another thread holds
// the clipboard without one.
class ClipboardHolder {
public:
    explicit ClipboardHolder(const char* text)
        : m_text(text),
          m_held(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_closed(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_thread([this] { Run(); })
    {
    }

    ~ClipboardHolder()
    {
        ReleaseAfter(0);
        SetEvent(m_stop);
        m_thread.join();  // every wait of the thread is bounded
        for (HANDLE event : {m_held, m_release, m_closed, m_stop})
            CloseHandle(event);
    }

    // True once the other thread has the clipboard open with its text on it.
    bool WaitUntilHeld() { return WaitForSingleObject(m_held, 5000) == WAIT_OBJECT_0 && m_ok; }

    // The other thread closes the clipboard `delayMs` after this call.
    void ReleaseAfter(DWORD delayMs)
    {
        m_releaseDelayMs = delayMs;
        SetEvent(m_release);
    }

    bool WaitUntilClosed() { return WaitForSingleObject(m_closed, 5000) == WAIT_OBJECT_0; }

private:
    // Dispatches messages until `event` is set or `timeoutMs` pass.
    static void PumpUntil(HANDLE event, DWORD timeoutMs);
    void Run();

    const std::string m_text;
    HANDLE m_held, m_release, m_closed, m_stop;
    bool m_ok = false;
    DWORD m_releaseDelayMs = 0;
    std::thread m_thread;
};
