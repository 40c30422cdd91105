// The last-resort handlers: what reaches the top of the program is shown in one box and
// ends the run with 0 — thrown texts, Windows errors (also from inside a dialog procedure),
// processor faults and exceptions that escape a thread.
#include <gtest/gtest.h>

#include <stdio.h>

#include <stdexcept>
#include <thread>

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
