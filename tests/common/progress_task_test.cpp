// Progress task: the dialog comes up on its own thread before start returns, steps and range
// changes reach the bar (position, range and pixels), posts without a dialog are refused, a
// missing template fails at once, and an owner window of the calling thread keeps being served.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "modal_driver.h"
#include "progress_task.h"
#include "resource.h"
#include "test_files.h"

namespace {

const UINT WM_OWNER_PING = WM_APP + 1;
const char kOwnerClass[] = "SupportalProgressOwnerTest";

// Ends the test program when a test runs too long. Start and end wait without a timeout, so a
// hang there must fail the test with a message instead of stalling the whole run.
class Watchdog {
public:
    Watchdog(const char* what, DWORD milliseconds) : m_what(what), m_milliseconds(milliseconds)
    {
        m_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Watchdog()
    {
        SetEvent(m_done);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_done);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Run(void* parameter)
    {
        Watchdog* self = static_cast<Watchdog*>(parameter);
        if (WaitForSingleObject(self->m_done, self->m_milliseconds) == WAIT_TIMEOUT) {
            fprintf(stderr, "HUNG: %s did not finish within %lu ms\n", self->m_what,
                    static_cast<unsigned long>(self->m_milliseconds));
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }

    const char* m_what;
    DWORD m_milliseconds;
    HANDLE m_done;
    HANDLE m_thread;
};

// The progress dialog of this process, found the way a user would see it: a top-level dialog
// window holding the progress bar. Null when there is none.
HWND FindProgressDialog()
{
    struct Search {
        static BOOL CALLBACK Visit(HWND window, LPARAM lParam)
        {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            char className[16] = "";
            GetClassNameA(window, className, sizeof className);
            if (process == GetCurrentProcessId() && lstrcmpA(className, "#32770") == 0
                && GetDlgItem(window, IDC_PROGRESS_BAR)) {
                *reinterpret_cast<HWND*>(lParam) = window;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND found = nullptr;
    EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&found));
    return found;
}

ProgressTask* StartStandardTask(HWND owner)
{
    return StartProgressTask(GetModuleHandle(nullptr), owner, IDD_PROGRESS, IDC_PROGRESS_TEXT,
                             IDC_PROGRESS_BAR);
}

int BarPosition(HWND bar)
{
    return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
}

PBRANGE BarRange(HWND bar)
{
    PBRANGE range = { -1, -1 };
    SendMessageA(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}

int ClientWidth(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return client.right - client.left;
}

// Steps and range changes are posted, so the bar takes them a little later.
bool WaitForPosition(HWND bar, int position)
{
    return WaitUntil([&] { return BarPosition(bar) == position; }, 5000);
}

// The middle row of the bar as the bar paints it (PrintWindow makes the bar's own thread
// paint into a 32-bit DIB), as 0xRRGGBB values from left to right.
std::vector<COLORREF> PaintedRow(HWND bar)
{
    RECT frame;
    GetWindowRect(bar, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    std::vector<COLORREF> row;
    if (bits && PrintWindow(bar, memory, 0)) {
        GdiFlush();
        const DWORD* middle = static_cast<const DWORD*>(bits) + (height / 2) * width;
        row.assign(middle, middle + width);
        for (COLORREF& pixel : row)
            pixel &= 0xFFFFFF;
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return row;
}

// Colours just inside the bar's left and right edges.
struct BarEnds {
    COLORREF left;
    COLORREF right;
};

BarEnds PaintedEnds(HWND bar)
{
    const std::vector<COLORREF> row = PaintedRow(bar);
    if (row.size() < 8)
        return { 0xFFFFFFFF, 0xFFFFFFFF };
    return { row[3], row[row.size() - 4] };
}

// Columns of the bar painted differently from `empty`, the row of the same bar at position 0.
int FilledColumns(HWND bar, const std::vector<COLORREF>& empty)
{
    const std::vector<COLORREF> row = PaintedRow(bar);
    int filled = 0;
    for (size_t x = 0; x < row.size() && x < empty.size(); ++x)
        filled += row[x] != empty[x];
    return filled;
}

// The thread that runs `dialog`, opened so that its end can be seen after the task is freed.
HANDLE OpenDialogThread(HWND dialog)
{
    return OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE,
                      GetWindowThreadProcessId(dialog, nullptr));
}

class ProgressTaskTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A failed test may leave its dialog up; end it so the next test starts clean.
        if (HWND dialog = FindProgressDialog()) {
            PostMessageA(dialog, WM_PROGRESS_END, 0, 0);
            WaitUntil([] { return FindProgressDialog() == nullptr; }, 5000);
        }
    }

    Watchdog watchdog{ ::testing::UnitTest::GetInstance()->current_test_info()->name(), 10000 };
};

TEST_F(ProgressTaskTest, StartReturnsWithTheDialogUpAndEndTakesItDown)
{
    ProgressTask* task = StartStandardTask(nullptr);
    ASSERT_NE(nullptr, task);

    // No messages pumped since start returned: WM_INITDIALOG has already run.
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    EXPECT_EQ("Gathering information.", WindowText(GetDlgItem(dialog, IDC_PROGRESS_TEXT)));
    const PBRANGE range = BarRange(bar);
    EXPECT_EQ(0, range.iLow);
    EXPECT_EQ(ClientWidth(bar), range.iHigh) << "the default range is the bar's width in pixels";
    EXPECT_EQ(0, BarPosition(bar));
    // The modal loop shows the dialog once it is idle, just after the initialisation.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(dialog) != FALSE; }, 5000));
    EXPECT_NE(GetCurrentThreadId(), GetWindowThreadProcessId(dialog, nullptr));

    HANDLE thread = OpenDialogThread(dialog);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(0, EndProgressTask(task));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)) << "end waits for the dialog thread";
    DWORD exitCode = 12345;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(0u, exitCode);
    CloseHandle(thread);
    EXPECT_EQ(nullptr, FindProgressDialog());
}

TEST_F(ProgressTaskTest, DialogHasAnEmptyCaptionNoSystemMenuAndIsCentred)
{
    ProgressTask* task = StartStandardTask(nullptr);
    ASSERT_NE(nullptr, task);
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog);

    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_EQ(WS_CAPTION, style & WS_CAPTION) << "a title bar";
    EXPECT_EQ(0, style & WS_SYSMENU);
    EXPECT_EQ(0, GetWindowTextLengthA(dialog));
    EXPECT_EQ(nullptr, GetWindow(dialog, GW_OWNER));

    RECT window, work;
    GetWindowRect(dialog, &window);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Twice the centres, so that an odd size does not round.
    EXPECT_NEAR(work.left + work.right, window.left + window.right, 2);
    EXPECT_NEAR(work.top + work.bottom, window.top + window.bottom, 2);

    EXPECT_EQ(0, EndProgressTask(task));
}

TEST_F(ProgressTaskTest, FiveStepsFillARangeOfFiveAndTheSixthStartsAgain)
{
    ProgressTask* task = StartStandardTask(nullptr);
    ASSERT_NE(nullptr, task);
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    const BarEnds empty = PaintedEnds(bar);
    EXPECT_EQ(empty.left, empty.right) << "an empty bar is one colour from end to end";

    EXPECT_TRUE(SetProgressTaskRange(task, 5));
    EXPECT_TRUE(WaitUntil([&] { return BarRange(bar).iHigh == 5; }, 5000));
    EXPECT_EQ(0, BarRange(bar).iLow);
    for (int step = 1; step <= 5; ++step)
        EXPECT_TRUE(StepProgressTask(task)) << "step " << step;
    EXPECT_TRUE(WaitForPosition(bar, 5)) << "position " << BarPosition(bar);

    const BarEnds full = PaintedEnds(bar);
    EXPECT_EQ(full.left, full.right) << "a full bar is filled to its right end";
    EXPECT_NE(empty.left, full.left) << "the fill differs from the empty bar";

    // The control wraps modulo the range: 5 + 1 past a maximum of 5 gives 1.
    EXPECT_TRUE(StepProgressTask(task));
    EXPECT_TRUE(WaitForPosition(bar, 1)) << "position " << BarPosition(bar);
    const BarEnds wrapped = PaintedEnds(bar);
    EXPECT_EQ(full.left, wrapped.left) << "a fifth of the bar is filled again";
    EXPECT_EQ(empty.right, wrapped.right);

    EXPECT_EQ(0, EndProgressTask(task));
}

TEST_F(ProgressTaskTest, DefaultRangeAdvancesAboutOnePixelPerStep)
{
    ProgressTask* task = StartStandardTask(nullptr);
    ASSERT_NE(nullptr, task);
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    const int width = ClientWidth(bar);
    const std::vector<COLORREF> empty = PaintedRow(bar);
    ASSERT_FALSE(empty.empty());

    const struct { int steps; int position; } cases[] = {
        {1, 1},
        {9, 10},
        {40, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        for (int step = 0; step < c.steps; ++step)
            EXPECT_TRUE(StepProgressTask(task));
        EXPECT_TRUE(WaitForPosition(bar, c.position)) << "position " << BarPosition(bar);
        EXPECT_EQ(width, BarRange(bar).iHigh) << "steps leave the range alone";
        // The frame takes a pixel or two of the width, so the fill may lag by as much.
        EXPECT_NEAR(c.position, FilledColumns(bar, empty), 2);
    }

    EXPECT_EQ(0, EndProgressTask(task));
}

TEST_F(ProgressTaskTest, RangeKeepsOnlyTheLowSixteenBitsOfTheSteps)
{
    ProgressTask* task = StartStandardTask(nullptr);
    ASSERT_NE(nullptr, task);
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);

    const struct { unsigned steps; int high; } cases[] = {
        {1, 1},
        {0x10005, 5},
        {0xFFFF, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_TRUE(SetProgressTaskRange(task, c.steps));
        EXPECT_TRUE(WaitUntil([&] { return BarRange(bar).iHigh == c.high; }, 5000))
            << "high " << BarRange(bar).iHigh;
        EXPECT_EQ(0, BarRange(bar).iLow);
    }

    EXPECT_EQ(0, EndProgressTask(task));
}

// Every call that posts to the dialog, for the table tests below.
const struct {
    const char* name;
    std::function<bool(ProgressTask*)> post;
} kPosts[] = {
    {"step", [](ProgressTask* task) { return StepProgressTask(task); }},
    {"range", [](ProgressTask* task) { return SetProgressTaskRange(task, 5); }},
    {"message", [](ProgressTask* task) {
         return PostProgressTaskMessage(task, WM_PROGRESS_STEP, 0, 0);
     }},
};

TEST_F(ProgressTaskTest, NullTaskIsRefusedEverywhere)
{
    for (const auto& post : kPosts) {
        SCOPED_TRACE(post.name);
        EXPECT_FALSE(post.post(nullptr));
    }
    EXPECT_EQ(-1, EndProgressTask(nullptr));
}

TEST_F(ProgressTaskTest, PostsAfterTheDialogIsDestroyedAreRefusedAndEndStillFinishes)
{
    ProgressTask* task = StartStandardTask(nullptr);
    ASSERT_NE(nullptr, task);
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog);
    HANDLE thread = OpenDialogThread(dialog);
    ASSERT_NE(nullptr, thread);

    // The dialog ends itself on its private end message, as if someone else had closed it.
    ASSERT_TRUE(PostMessageA(dialog, WM_PROGRESS_END, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));

    for (const auto& post : kPosts) {
        SCOPED_TRACE(post.name);
        EXPECT_FALSE(post.post(task));
    }
    EXPECT_EQ(-1, EndProgressTask(task)) << "the dialog was already gone";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)) << "its thread has ended";
    CloseHandle(thread);
}

// A template that does not exist ends the dialog thread at once, and start notices, with or
// without an owner. With a freshly shown owner whose first paint is pending, the queue can
// report input that was already dispatched: the wait must not block on it.
TEST_F(ProgressTaskTest, MissingTemplateFailsAtOnce)
{
    // A window of this thread that has not been painted yet, so the owner's way of waiting
    // is taken with some of the owner's own work pending.
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 50,
                               nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(nullptr, owner);
    const struct { const char* name; HWND owner; } cases[] = {
        {"no owner", nullptr},
        {"owner", owner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD start = GetTickCount();
        EXPECT_EQ(nullptr, StartProgressTask(GetModuleHandle(nullptr), c.owner, 4242,
                                             IDC_PROGRESS_TEXT, IDC_PROGRESS_BAR));
        EXPECT_LT(GetTickCount() - start, 3000u);
        EXPECT_EQ(nullptr, FindProgressDialog());
    }
    DestroyWindow(owner);
}

// What an owner window of the test thread received, counted by its window procedure.
struct OwnerLog {
    int pings = 0;
    int paints = 0;
    int disabled = 0;  // WM_ENABLE FALSE
    int enabled = 0;   // WM_ENABLE TRUE
};

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    OwnerLog* log = reinterpret_cast<OwnerLog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (log) {
        switch (message) {
        case WM_OWNER_PING:
            ++log->pings;
            return 0;
        case WM_PAINT: {
            ++log->paints;
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ENABLE:
            ++(wParam ? log->enabled : log->disabled);
            break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A plain top-level window of the test thread that owns the progress dialog.
class ProgressTaskOwnerTest : public ProgressTaskTest {
protected:
    void SetUp() override
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = OwnerProc;
        windowClass.hInstance = GetModuleHandle(nullptr);
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kOwnerClass;
        ASSERT_TRUE(RegisterClassA(&windowClass));
        owner = CreateWindowA(kOwnerClass, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300,
                              200, nullptr, nullptr, GetModuleHandle(nullptr), &log);
        ASSERT_NE(nullptr, owner);
        PumpMessagesFor(100);  // the first paint and activation
        log = OwnerLog();
    }
    void TearDown() override
    {
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ProgressTaskTest::TearDown();
        if (owner)
            DestroyWindow(owner);
        UnregisterClassA(kOwnerClass, GetModuleHandle(nullptr));
    }

    // A posted message and a repaint waiting for the owner.
    void GiveTheOwnerWork()
    {
        PostMessageA(owner, WM_OWNER_PING, 0, 0);
        InvalidateRect(owner, nullptr, TRUE);
    }

    OwnerLog log;
    HWND owner = nullptr;
};

// The dialog's creation and destruction send messages to an owner of the calling thread (it
// is disabled and enabled again): start and end answer them while they wait, and keep
// serving the owner's posted messages and paints.
TEST_F(ProgressTaskOwnerTest, OwnerIsServedWhileStartAndEndWait)
{
    GiveTheOwnerWork();
    ProgressTask* task = StartStandardTask(owner);
    ASSERT_NE(nullptr, task);
    HWND dialog = FindProgressDialog();
    ASSERT_NE(nullptr, dialog) << "start returns with the dialog up";
    EXPECT_EQ(owner, GetWindow(dialog, GW_OWNER));
    EXPECT_EQ(1, log.pings) << "posted messages are dispatched while start waits";
    EXPECT_EQ(1, log.paints) << "the owner repaints while start waits";
    EXPECT_EQ(1, log.disabled) << "the dialog thread's sends to the owner are answered";
    EXPECT_EQ(0, log.enabled);
    EXPECT_FALSE(IsWindowEnabled(owner)) << "a modal dialog disables its owner";

    GiveTheOwnerWork();
    EXPECT_EQ(0, EndProgressTask(task));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(2, log.pings) << "posted messages are dispatched while end waits";
    EXPECT_EQ(2, log.paints) << "the owner repaints while end waits";
    EXPECT_EQ(1, log.enabled) << "the owner is enabled again from the dialog thread";
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// A quit message waiting in the caller's queue ends start's pump early: start then returns
// before the dialog is up (the dialog cannot come up before this thread answers its sends).
TEST_F(ProgressTaskOwnerTest, PostsBeforeTheDialogIsUpAreRefusedAndLost)
{
    PostQuitMessage(3);
    ProgressTask* task = StartStandardTask(owner);
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(nullptr, FindProgressDialog());
    for (const auto& post : kPosts) {
        SCOPED_TRACE(post.name);
        EXPECT_FALSE(post.post(task));
    }
    MSG quit;
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the quit message is left for the caller's own loop";
    EXPECT_EQ(3u, quit.wParam);

    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindProgressDialog()) != nullptr; }, 5000));
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    PumpMessagesFor(100);
    EXPECT_EQ(0, BarPosition(bar)) << "the refused steps were lost";
    EXPECT_EQ(ClientWidth(bar), BarRange(bar).iHigh) << "the refused range was lost";

    EXPECT_EQ(0, EndProgressTask(task));
    EXPECT_FALSE(IsWindow(dialog));
}

// Ending a task whose dialog is not up yet (start returned early on a quit message) waits
// for the dialog to come up and then closes it.
TEST_F(ProgressTaskOwnerTest, EndBeforeTheDialogIsUpStillClosesIt)
{
    PostQuitMessage(3);
    ProgressTask* task = StartStandardTask(owner);
    ASSERT_NE(nullptr, task);
    ASSERT_EQ(nullptr, FindProgressDialog());

    EXPECT_EQ(0, EndProgressTask(task)) << "end closes the dialog once it is up";
    EXPECT_EQ(nullptr, FindProgressDialog());
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
