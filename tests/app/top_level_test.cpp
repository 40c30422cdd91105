// The last-resort handlers: what reaches the top of the program is shown in one box and
// ends the run with 0 — thrown texts, Windows errors (also from inside a dialog procedure),
// processor faults (also inside a dialog procedure and a timer callback) and exceptions that
// escape a thread.
#include <gtest/gtest.h>

#include <stdio.h>

#include <stdexcept>
#include <thread>

#include "dialog_guard.h"
#include "dialog_template.h"
#include "environment.h"
#include "main_dialog.h"
#include "modal_driver.h"
#include "resource.h"
#include "top_level.h"
#include "wellknown_paths.h"
#include "windows_error.h"

namespace {

int ReturnsSeven(HINSTANCE) { return 7; }

int AsksForAnUnknownPath(HINSTANCE)
{
    char path[MAX_PATH];
    GetWellKnownPath(72, path, sizeof path);
    return 1;
}

int ThrowsAWindowsError(HINSTANCE)
{
    SetLastError(ERROR_ACCESS_DENIED);
    throw CWindowsError("OpenClipboard() failed");
}

bool ThrowingScanner(HWND)
{
    SetLastError(ERROR_INVALID_DATA);
    throw CWindowsError("SetupDiGetClassDevs failed");
}

// The main dialog's USB button asks the scanner check, which fails inside the dialog procedure.
int FailsInsideTheMainDialog(HINSTANCE instance)
{
    g_hInstance = instance;
    g_isAdministrator = true;
    SetScannerProbe(ThrowingScanner);
    ShowMainDialog(nullptr);
    return 1;
}

int Faults(HINSTANCE)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 1;
}

void Fault()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// A dialog whose procedure faults once it is up. It ends itself after 10 s, so that a fault
// the system swallowed fails the test instead of holding it.
INT_PTR CALLBACK FaultingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(dialog, 1, 10000, nullptr);
        PostMessageA(dialog, WM_APP, 0, 0);
        return TRUE;
    case WM_APP:
        Fault();
        return TRUE;
    case WM_TIMER:
        EndDialog(dialog, 2);
        return TRUE;
    }
    return FALSE;
}

int FaultsInsideADialogProcedure(HINSTANCE instance)
{
    DialogTemplate dialog("Faulting", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 120, 40);
    DialogBoxIndirectParamA(instance, dialog.get(), nullptr, GuardedDialogProc<FaultingDialogProc>, 0);
    return 1;
}

void CALLBACK FaultingTimer(HWND, UINT, UINT_PTR, DWORD)
{
    Fault();
}

// Runs a message loop for 10 s at most with a timer whose callback faults.
int FaultsInsideATimerCallback(HINSTANCE)
{
    SetTimer(nullptr, 0, 10, FaultingTimer);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    return 1;
}

int ThrowsOnAnotherThread(HINSTANCE)
{
    std::thread worker([] { throw std::runtime_error("escaped"); });
    worker.join();
    return 1;
}

// Watches for an "Internal Error" box shown by any thread of this process, prints its text to
// stderr (for death tests) and presses OK. Polls, because the box may come from a thread that
// no hook of the test is installed on.
void AnswerInternalErrorBoxFromAnyThread()
{
    std::thread([] {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            HWND box = FindWindowA("#32770", "Internal Error");
            if (box && IsWindowVisible(box)) {
                fprintf(stderr, "[box] %s\n", MessageBoxText(box).c_str());
                fflush(stderr);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    }).detach();
}

TEST(TopLevelTest, FailuresShowOneBoxAndEndWithZero)
{
    const struct { const char* label; int (*body)(HINSTANCE); int result; const char* box; } cases[] = {
        {"normal end", ReturnsSeven, 7, nullptr},
        {"thrown text", AsksForAnUnknownPath, 0, "Unknown ID_FILENAME value: 72"},
        {"Windows error", ThrowsAWindowsError, 0, "Internal error"},
        {"Windows error inside a dialog", FailsInsideTheMainDialog, 0, "Internal error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ModalDriver driver;
        driver.OnDialog("Duvozo Zurorar Idirova - Supportal", [](HWND dialog) {
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_USB_POWER, BN_CLICKED), 0);
        });
        EXPECT_EQ(c.result, RunGuarded(c.body, GetModuleHandleA(nullptr)));
        if (!c.box) {
            EXPECT_TRUE(driver.boxes().empty());
            continue;
        }
        ASSERT_EQ(1u, driver.boxes().size());
        EXPECT_EQ("Internal Error", driver.boxes()[0].caption);
        EXPECT_EQ(c.box, driver.boxes()[0].text);
    }
    SetScannerProbe(nullptr);
}

TEST(TopLevelTest, ProcessorFaultShowsInternalErrorAndEndsTheProcess)
{
    EXPECT_EXIT(
        {
            AnswerInternalErrorBoxFromAnyThread();
            RunGuarded(Faults, GetModuleHandleA(nullptr));
        },
        ::testing::ExitedWithCode(0), "\\[box\\] Internal error");
}

// The system swallows faults inside window procedures and timer callbacks; the program's own
// handler must still see them.
TEST(TopLevelTest, FaultInsideACallbackShowsInternalErrorAndEndsTheProcess)
{
    const struct { const char* label; int (*body)(HINSTANCE); } cases[] = {
        {"dialog procedure", FaultsInsideADialogProcedure},
        {"timer callback", FaultsInsideATimerCallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                AnswerInternalErrorBoxFromAnyThread();
                RunGuarded(c.body, GetModuleHandleA(nullptr));
                fprintf(stderr, "[swallowed]\n");
                ExitProcess(3);
            },
            ::testing::ExitedWithCode(0), "\\[box\\] Internal error");
    }
}

TEST(TopLevelTest, ExceptionEscapingAThreadShowsInternalError)
{
    EXPECT_EXIT(
        {
            AnswerInternalErrorBoxFromAnyThread();
            RunGuarded(ThrowsOnAnotherThread, GetModuleHandleA(nullptr));
        },
        ::testing::ExitedWithCode(0), "\\[box\\] Internal error");
}

} // namespace
