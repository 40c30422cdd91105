// Exceptions raised inside a dialog procedure come out of the call that showed the dialog,
// from any message, through nested dialogs, and leave nothing behind for the next dialog.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dialog_guard.h"
#include "environment.h"
#include "modal_driver.h"
#include "resource.h"

namespace {

UINT t_throwOn = 0;  // the message on which TestProc throws

INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == t_throwOn)
        throw std::runtime_error("thrown on " + std::to_string(message));
    if (message == WM_COMMAND) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

// The outer dialog shows an inner one (which throws on WM_INITDIALOG) when it gets IDOK.
INT_PTR CALLBACK OuterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        t_throwOn = WM_INITDIALOG;
        ShowModalDialog(IDD_WELCOME, dialog, GuardedDialogProc<TestProc>, 0);
        EndDialog(dialog, 99);  // not reached
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

class DialogGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hInstance = GetModuleHandleA(nullptr);
        t_throwOn = 0;
    }
    ModalDriver driver;
};

TEST_F(DialogGuardTest, ExceptionComesOutOfTheShowingCall)
{
    const struct { const char* label; UINT message; } cases[] = {
        {"while initialising", WM_INITDIALOG},
        {"on a command", WM_COMMAND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        t_throwOn = c.message;
        driver.OnDialog("", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); });
        try {
            ShowModalDialog(IDD_WELCOME, nullptr, GuardedDialogProc<TestProc>, 0);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ("thrown on " + std::to_string(c.message), error.what());
        }
    }
}

TEST_F(DialogGuardTest, NormalEndReturnsTheResultAndNothingIsLeftOver)
{
    t_throwOn = WM_COMMAND;
    driver.OnDialog("", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); });
    EXPECT_THROW(ShowModalDialog(IDD_WELCOME, nullptr, GuardedDialogProc<TestProc>, 0), std::runtime_error);

    t_throwOn = 0;
    EXPECT_EQ(IDOK, ShowModalDialog(IDD_WELCOME, nullptr, GuardedDialogProc<TestProc>, 0));
    EXPECT_NO_THROW(RethrowDialogException());
}

TEST_F(DialogGuardTest, ExceptionPassesThroughNestedDialogs)
{
    driver.OnDialog("", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); });
    EXPECT_THROW(ShowModalDialog(IDD_WELCOME, nullptr, GuardedDialogProc<OuterProc>, 0), std::runtime_error);
}

} // namespace
