// Start-up as the program runs it, in this process: what is prepared before the welcome
// dialog, and what declining and accepting lead to.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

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

DWORD ConnectionLimit(DWORD option)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    InternetQueryOptionA(nullptr, option, &value, &size);
    return value;
}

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
    driver.OnDialog(kWelcomeCaption, [](HWND dialog) { Press(dialog, IDCANCEL); });
    EXPECT_EQ(0, RunSupportal(GetModuleHandleA(nullptr)));

    EXPECT_EQ(std::vector<std::string>{kWelcomeCaption}, driver.activations());
    EXPECT_TRUE(FileExists(ExpectedWorkFolder())) << "the work folder is made at start-up";
    EXPECT_EQ(100u, ConnectionLimit(INTERNET_OPTION_MAX_CONNS_PER_SERVER));
    EXPECT_EQ(100u, ConnectionLimit(INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER));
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
