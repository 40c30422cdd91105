// The last-resort handlers: thrown texts and Windows errors (also from inside a dialog
// procedure) are shown in one box and end the run with 0; processor faults (also inside a
// dialog procedure and a timer callback), a stack overflow and exceptions that escape a thread
// are reported in a minidump named by the box and end the process with their code.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <dbghelp.h>

#include "client_environment.h"
#include "crash_report.h"
#include "crash_reports.h"
#include "dialog_guard.h"
#include "dialog_template.h"
#include "environment.h"
#include "main_dialog.h"
#include "modal_driver.h"
#include "resource.h"
#include "test_files.h"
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

volatile int g_recursing = 1;

__attribute__((noinline)) int Recurse(volatile char* previous)
{
    volatile char frame[4096];
    frame[0] = previous[0];
    if (!g_recursing)
        return frame[0];
    return Recurse(frame) + frame[1];
}

void Overflow()
{
    volatile char start[1] = {0};
    Recurse(start);
}

int OverflowsTheStack(HINSTANCE)
{
    Overflow();
    return 1;
}

int ThrowsOnAnotherThread(HINSTANCE)
{
    std::thread worker([] { throw std::runtime_error("escaped"); });
    worker.join();
    return 1;
}

// Watches for an "Internal Error" box shown by any thread of this process, prints its text to
// stderr (for death tests; "[box] " before every line) and presses OK. Polls, because the box may come from a thread that
// no hook of the test is installed on.
void AnswerInternalErrorBoxFromAnyThread()
{
    std::thread([] {
        // Long enough for a start under emulation, where a death test's child takes seconds.
        for (int attempt = 0; attempt < 10000; ++attempt) {
            HWND box = FindWindowA("#32770", "Internal Error");
            if (box && IsWindowVisible(box)) {
                std::string text = MessageBoxText(box);
                for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
                    text.replace(at, 1, "\n[box] ");
                fprintf(stderr, "[box] %s\n", text.c_str());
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

// A processor fault anywhere in the program's own code (also where the system would swallow
// it), a stack overflow and an exception that escapes a thread end in the crash reporter: the
// box names a minidump in the flight-data folder, the process ends with the exception code,
// and the minidump, read on the host by a reader of its own, holds the exception on the
// faulting thread, in this program's image, with the module list and no full memory.
// One test per case: a death test's child runs its test up to the death, and would otherwise
// check the reports of the cases before its own.
struct FaultCase {
    const char* label;
    int (*body)(HINSTANCE);
    void (*fault)();   // the fault as the system raises it here; null: kEscapedExceptionCode
};

// Names the case in test names and failure messages.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.label;
}

class CrashReportTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CrashReportTest, IsWrittenNamedAndEndsTheProcessWithTheCode)
{
    const FaultCase& c = GetParam();
    const DWORD code = c.fault ? ExceptionCodeOf(c.fault) : kEscapedExceptionCode;
    ASSERT_NE(0u, code);
    const std::string fdr = PathOf(PATH_FDR_DIR);
    CreateFolders(fdr);
    DeleteCrashReportsIn(fdr);
    EXPECT_EXIT(
        {
            AnswerInternalErrorBoxFromAnyThread();
            RunGuarded(c.body, GetModuleHandleA(nullptr));
            fprintf(stderr, "[swallowed]\n");
            ExitProcess(3);
        },
        ::testing::ExitedWithCode(static_cast<int>(code)),
        "\\[box\\] Internal error\n\\[box\\] Crash report: .*\\\\ErrorReport-\\d+-\\d+-Supportal\\.dmp\n");
    const std::vector<std::string> reports = CrashReportsIn(fdr);
    ASSERT_EQ(1u, reports.size());
    const MiniDumpFacts dump = ReadMiniDump(reports[0]);
    DeleteCrashReportsIn(fdr);
    ASSERT_TRUE(dump.read) << dump.output;
    ASSERT_TRUE(dump.hasException) << dump.output;
    EXPECT_EQ(code, dump.exceptionCode) << dump.output;
    EXPECT_NE(dump.threads.end(), std::find(dump.threads.begin(), dump.threads.end(), dump.exceptionThread))
        << "the faulting thread is among the threads\n" << dump.output;
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    EXPECT_STRCASEEQ(program, dump.exceptionModule.c_str()) << dump.output;
    EXPECT_EQ(dump.streams.end(), std::find(dump.streams.begin(), dump.streams.end(), Memory64ListStream))
        << "no full memory\n" << dump.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashReportTest,
    ::testing::Values(FaultCase{"AccessViolation", Faults, Fault},
                      FaultCase{"FaultInADialogProcedure", FaultsInsideADialogProcedure, Fault},
                      FaultCase{"FaultInATimerCallback", FaultsInsideATimerCallback, Fault},
                      FaultCase{"StackOverflow", OverflowsTheStack, Overflow},
                      FaultCase{"ExceptionEscapingAThread", ThrowsOnAnotherThread, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// With no flight-data folder the box says why there is no report; the exit code is the fault's.
TEST(TopLevelTest, AFaultWithoutAFlightDataFolderSaysWhyThereIsNoReport)
{
    const std::string fdr = PathOf(PATH_FDR_DIR);
    const std::string aside = fdr + ".aside";
    DeleteTree(aside);
    CreateFolders(fdr);
    ASSERT_TRUE(MoveFileA(fdr.c_str(), aside.c_str()));
    struct PutBack {
        std::string from, to;
        ~PutBack() { MoveFileA(from.c_str(), to.c_str()); }
    } putBack = { aside, fdr };
    const DWORD nullWrite = ExceptionCodeOf(Fault);
    EXPECT_EXIT(
        {
            AnswerInternalErrorBoxFromAnyThread();
            RunGuarded(Faults, GetModuleHandleA(nullptr));
        },
        ::testing::ExitedWithCode(static_cast<int>(nullWrite)),
        "\\[box\\] Internal error\n\\[box\\] No crash report could be written: .+\n");
    EXPECT_FALSE(FileExists(fdr));
}

} // namespace
