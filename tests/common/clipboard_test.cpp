// CopyTextToClipboard: the CF_TEXT it leaves (line ends normalised to CR LF, 8-bit text kept)
// and its behaviour when another thread keeps the clipboard open.
#include <windows.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>

#include "clipboard.h"
#include "clipboard_holder.h"
#include "windows_contracts.h"

namespace {

// The CF_TEXT string on the clipboard; `found` false when none can be read.
std::string ReadClipboardText(bool* found)
{
    *found = false;
    // Another process or the holder thread may have the clipboard open, so the open is retried up
    // to 100 times, 20 ms apart (about two seconds), before giving up with `found` still false.
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !(opened = OpenClipboard(nullptr) != FALSE); ++attempt)
        Sleep(20);
    if (!opened)
        return std::string();
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            // The length is capped at the block's size, so a block with no terminating zero is
            // never read past its end.
            text.assign(chars, strnlen(chars, GlobalSize(data)));
            *found = true;
            GlobalUnlock(data);
        }
    }
    // Closing here frees the clipboard for the next CopyTextToClipboard call and for the other
    // processes taking turns.
    CloseClipboard();
    return text;
}

// The clipboard is shared by every process of the session: these tests take turns with the
// same tests run in parallel by CTest. They run under Windows' clipboard rules (see
// WindowsContracts), which Wine does not enforce.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The named mutex is seen by every process in the session, so only one test at a time
        // touches the clipboard.
        m_turn = CreateMutexA(nullptr, FALSE, "Local\\SupportalClipboardTests");
        ASSERT_NE(nullptr, m_turn);
        const DWORD wait = WaitForSingleObject(m_turn, 60000);
        // WAIT_ABANDONED still hands over ownership: a test process that died while holding its
        // turn does not block the rest.
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        ASSERT_TRUE(m_owned) << "another test kept the clipboard for a minute";
        ASSERT_TRUE(m_contracts.Checks("SetClipboardData"));
    }
    void TearDown() override
    {
        // Only the owner may release the mutex, and SetUp can stop before owning it.
        if (m_owned)
            ReleaseMutex(m_turn);
        if (m_turn)
            CloseHandle(m_turn);
    }

private:
    WindowsContracts m_contracts;
    HANDLE m_turn = nullptr;
    bool m_owned = false;
};

TEST_F(ClipboardTest, PutsTheTextWithCrLfLineEnds)
{
    // In "mixed", "x\r\r\ny\n\rz" loses its lone CR, keeps CR LF as it is, turns the LF into CR LF
    // and drops the CR after it, giving "x\r\ny\r\nz".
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
        EXPECT_TRUE(CopyTextToClipboard(nullptr, c.text));
        bool found;
        EXPECT_EQ(c.expected, ReadClipboardText(&found));
        EXPECT_TRUE(found);
    }
}

TEST_F(ClipboardTest, CallersWindowOwnsTheClipboardElseAWindowOfItsOwn)
{
    // A message-only window is never shown but can still own the clipboard.
    HWND window = CreateWindowExA(0, "STATIC", "copier", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(CopyTextToClipboard(window, "owned\n"));
    EXPECT_EQ(window, GetClipboardOwner()) << "the caller's window";
    bool found;
    EXPECT_EQ("owned\r\n", ReadClipboardText(&found));
    DestroyWindow(window);

    // With no window given, the copy uses a window of its own, and the text must outlive that
    // window.
    EXPECT_TRUE(CopyTextToClipboard(nullptr, "no window"));
    EXPECT_EQ("no window", ReadClipboardText(&found)) << "kept after the copy's own window is gone";
}

TEST_F(ClipboardTest, LongTextIsCopiedWhole)
{
    std::string text, expected;
    // Each of the 2000 lines gains one byte from its LF, so the expected text is 2000 bytes
    // longer.
    for (int line = 0; line < 2000; ++line) {
        text += "line " + std::to_string(line) + "\n";
        expected += "line " + std::to_string(line) + "\r\n";
    }
    EXPECT_TRUE(CopyTextToClipboard(nullptr, text.c_str()));
    bool found;
    EXPECT_EQ(expected, ReadClipboardText(&found));
}

TEST_F(ClipboardTest, BusyClipboardGivesFalseAndIsLeftAlone)
{
    ClipboardHolder holder("held by another thread");
    ASSERT_TRUE(holder.WaitUntilHeld());
    // If this thread could open the clipboard, the holder was not holding it and the busy case
    // would not be tested.
    const BOOL openedHere = OpenClipboard(nullptr);
    if (openedHere)
        CloseClipboard();
    ASSERT_FALSE(openedHere) << "the clipboard must be busy for this thread";

    bool copied = true;
    const DWORD start = GetTickCount();
    EXPECT_NO_THROW(copied = CopyTextToClipboard(nullptr, "mine"));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_FALSE(copied);
    // The copy gives up within a bounded time instead of waiting for the holder.
    EXPECT_LT(elapsed, 3000u);

    // The holder's text is still there once it lets go, so the failed copy changed nothing.
    holder.ReleaseAfter(0);
    ASSERT_TRUE(holder.WaitUntilClosed());
    bool found;
    EXPECT_EQ("held by another thread", ReadClipboardText(&found));
}

TEST_F(ClipboardTest, ClipboardReleasedDuringTheRetryIsUsed)
{
    ClipboardHolder holder("held briefly");
    ASSERT_TRUE(holder.WaitUntilHeld());
    // The holder lets go 100 ms in, inside the copy's retry time; the 50 ms floor allows for
    // GetTickCount's coarse steps.
    holder.ReleaseAfter(100);

    bool copied = false;
    const DWORD start = GetTickCount();
    EXPECT_NO_THROW(copied = CopyTextToClipboard(nullptr, "mine\n"));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_TRUE(copied);
    EXPECT_GE(elapsed, 50u) << "the copy had to wait for the other thread";
    EXPECT_LT(elapsed, 3000u);

    ASSERT_TRUE(holder.WaitUntilClosed());
    bool found;
    EXPECT_EQ("mine\r\n", ReadClipboardText(&found));
}

} // namespace
