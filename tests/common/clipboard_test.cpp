// CopyTextToClipboard: the CF_TEXT it leaves (line ends normalised to CR LF, 8-bit text kept)
// and its behaviour when another thread keeps the clipboard open.
#include <windows.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>

#include "clipboard.h"

namespace {

// The CF_TEXT string on the clipboard; `found` false when none can be read.
std::string ReadClipboardText(bool* found)
{
    *found = false;
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !(opened = OpenClipboard(nullptr) != FALSE); ++attempt)
        Sleep(20);
    if (!opened)
        return std::string();
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            text.assign(chars, strnlen(chars, GlobalSize(data)));
            *found = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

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
    static void PumpUntil(HANDLE event, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return;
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

    void Run()
    {
        HWND window = CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, nullptr, nullptr);
        bool opened = false;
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

    const std::string m_text;
    HANDLE m_held, m_release, m_closed, m_stop;
    bool m_ok = false;
    DWORD m_releaseDelayMs = 0;
    std::thread m_thread;
};

// The clipboard is shared by every process of the session: these tests take turns with the
// same tests run in parallel by CTest.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_turn = CreateMutexA(nullptr, FALSE, "Local\\SupportalClipboardTests");
        ASSERT_NE(nullptr, m_turn);
        const DWORD wait = WaitForSingleObject(m_turn, 60000);
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        ASSERT_TRUE(m_owned) << "another test kept the clipboard for a minute";
    }
    void TearDown() override
    {
        if (m_owned)
            ReleaseMutex(m_turn);
        if (m_turn)
            CloseHandle(m_turn);
    }

private:
    HANDLE m_turn = nullptr;
    bool m_owned = false;
};

TEST_F(ClipboardTest, PutsTheTextWithCrLfLineEnds)
{
    const struct { const char* label; const char* text; std::string expected; } cases[] = {
        {"empty", "", ""},
        {"one line", "Supportal", "Supportal"},
        {"LF", "a\nb", "a\r\nb"},
        {"CR LF is not doubled", "a\r\nb", "a\r\nb"},
        {"lone CR is dropped", "a\rb", "ab"},
        {"blank lines", "\n\n", "\r\n\r\n"},
        {"trailing LF", "line 1\nline 2\n", "line 1\r\nline 2\r\n"},
        {"mixed", "x\r\r\ny\n\rz", "x\r\ny\r\nz"},
        {"8-bit characters", "caf\xE9 na\xEFve \xA9\n\xFF", "caf\xE9 na\xEFve \xA9\r\n\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(CopyTextToClipboard(c.text));
        bool found;
        EXPECT_EQ(c.expected, ReadClipboardText(&found));
        EXPECT_TRUE(found);
    }
}

TEST_F(ClipboardTest, LongTextIsCopiedWhole)
{
    std::string text, expected;
    for (int line = 0; line < 2000; ++line) {
        text += "line " + std::to_string(line) + "\n";
        expected += "line " + std::to_string(line) + "\r\n";
    }
    EXPECT_TRUE(CopyTextToClipboard(text.c_str()));
    bool found;
    EXPECT_EQ(expected, ReadClipboardText(&found));
}

TEST_F(ClipboardTest, BusyClipboardGivesFalseAndIsLeftAlone)
{
    ClipboardHolder holder("held by another thread");
    ASSERT_TRUE(holder.WaitUntilHeld());
    const BOOL openedHere = OpenClipboard(nullptr);
    if (openedHere)
        CloseClipboard();
    ASSERT_FALSE(openedHere) << "the clipboard must be busy for this thread";

    bool copied = true;
    const DWORD start = GetTickCount();
    EXPECT_NO_THROW(copied = CopyTextToClipboard("mine"));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_FALSE(copied);
    EXPECT_LT(elapsed, 3000u);

    holder.ReleaseAfter(0);
    ASSERT_TRUE(holder.WaitUntilClosed());
    bool found;
    EXPECT_EQ("held by another thread", ReadClipboardText(&found));
}

TEST_F(ClipboardTest, ClipboardReleasedDuringTheRetryIsUsed)
{
    ClipboardHolder holder("held briefly");
    ASSERT_TRUE(holder.WaitUntilHeld());
    holder.ReleaseAfter(100);

    bool copied = false;
    const DWORD start = GetTickCount();
    EXPECT_NO_THROW(copied = CopyTextToClipboard("mine\n"));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_TRUE(copied);
    EXPECT_GE(elapsed, 50u) << "the copy had to wait for the other thread";
    EXPECT_LT(elapsed, 3000u);

    ASSERT_TRUE(holder.WaitUntilClosed());
    bool found;
    EXPECT_EQ("mine\r\n", ReadClipboardText(&found));
}

} // namespace
