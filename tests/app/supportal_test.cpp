// Start-up as the program runs it, in this process: what is prepared before the welcome
// dialog (a single-threaded apartment on the window thread among it), and what declining and
// accepting lead to.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <thread>

#include "admin_check.h"
#include "environment.h"
#include "modal_driver.h"
#include "product_registry.h"
#include "resource.h"
#include "supportal.h"
#include "test_files.h"

namespace {

const char kWelcomeCaption[] = "Duvozo Zurorar Idirova";
const char kMainCaption[] = "Duvozo Zurorar Idirova - Supportal";

void Press(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

class SupportalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteProductKey();
        ResetEnvironment();
        DeleteTree(ExpectedWorkFolder());
    }
    void TearDown() override { ResetEnvironment(); }
    ModalDriver driver;
};

TEST_F(SupportalTest, DeclineEndsAfterStartUpWithoutTheMainDialog)
{
    // Another thread in the multithreaded apartment, as the Manage dialog's status worker is.
    HANDLE mtaReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE mtaEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread mta([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        SetEvent(mtaReady);
        WaitForSingleObject(mtaEnd, INFINITE);
        CoUninitialize();
    });
    WaitForSingleObject(mtaReady, INFINITE);
    // Entering the multithreaded apartment fails with RPC_E_CHANGED_MODE only on a thread in a
    // single-threaded one (an implicit member of the multithreaded one joins it).
    HRESULT joined = E_FAIL;
    driver.OnDialog(kWelcomeCaption, [&](HWND dialog) {
        joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(joined))
            CoUninitialize();
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, RunSupportal(GetModuleHandleA(nullptr)));
    SetEvent(mtaEnd);
    mta.join();
    CloseHandle(mtaReady);
    CloseHandle(mtaEnd);
    EXPECT_EQ(RPC_E_CHANGED_MODE, joined) << "the window thread is in a single-threaded apartment";

    EXPECT_EQ(std::vector<std::string>{kWelcomeCaption}, driver.activations());
    EXPECT_FALSE(FileExists(ExpectedWorkFolder())) << "nothing is made in the user's temporary folder";
    // WinINet, whose connection limits the upload raises as it loads it (InternetLibraryTest).
    EXPECT_EQ(nullptr, GetModuleHandleA("wininet.dll")) << "WinINet is loaded at start-up";
    EXPECT_EQ(IsUserAdministrator(), g_isAdministrator);
    EXPECT_NE(nullptr, g_dialogBrush);
    EXPECT_EQ(GetModuleHandleA(nullptr), g_hInstance);
}

TEST_F(SupportalTest, AcceptShowsTheMainDialogAgainAfterEveryToolUntilExit)
{
    // A tool that shows nothing (the cookie repair) leads straight back to the main dialog,
    // each time.
    int passes = 0;
    driver.OnDialog(kWelcomeCaption, [](HWND dialog) { Press(dialog, IDOK); });
    driver.OnDialog(kMainCaption, [&passes](HWND dialog) {
        const int next[] = {IDC_REPAIR_COOKIES, IDC_REPAIR_COOKIES, IDCANCEL};
        Press(dialog, next[passes++]);
    });
    EXPECT_EQ(0, RunSupportal(GetModuleHandleA(nullptr)));
    EXPECT_EQ(3, passes);
    EXPECT_EQ((std::vector<std::string>{kWelcomeCaption, kMainCaption, kMainCaption, kMainCaption}),
              driver.activations());
}

} // namespace
