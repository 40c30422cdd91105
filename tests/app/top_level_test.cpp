// The last-resort handlers: thrown texts and Windows errors (also from inside a dialog
// procedure) are shown in one box and end the run with 0; processor faults (also inside a
// dialog procedure and a timer callback), a stack overflow and exceptions that escape a thread
// are reported in a minidump named by the box and end the process with their code.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "dialog_guard.h"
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

} // namespace
