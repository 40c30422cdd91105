// The main dialog reaches the driver tools: "Manage Device Drivers" opens the Manage dialog,
// and "Modify USB Power Management" first asks for the scanner to be switched off while the
// real detection finds a Teller Scan attached, then runs the USB power tool.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_helpers.h"
#include "driver_fixtures.h"
#include "environment.h"
#include "main_dialog.h"
#include "modal_driver.h"
#include "resource.h"
#include "supportal.h"

namespace {

const char kMainCaption[] = "Duvozo Zurorar Idirova - Supportal";

class ShellToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hInstance = GetModuleHandleA(nullptr);
        g_isAdministrator = true;
        SetScannerProbe(nullptr);   // the real detection
    }
    void TearDown() override { g_isAdministrator = false; }
};

TEST_F(ShellToolsTest, ManageDeviceDriversOpensTheManageDialog)
{
    ModalDriver driver;
    driver.OnDialog(kMainCaption, [](HWND dialog) { Press(dialog, IDC_MANAGE_DRIVERS); });
    driver.OnDialog(kManageCaption, [](HWND dialog) { Press(dialog, IDCANCEL); });
    const INT_PTR tool = ShowMainDialog(nullptr);
    EXPECT_EQ(IDC_MANAGE_DRIVERS, tool);
    RunTool(static_cast<int>(tool));
    EXPECT_EQ((std::vector<std::string>{kMainCaption, kManageCaption}), driver.activations());
}

TEST_F(ShellToolsTest, UsbPowerWaitsForTheAttachedScannerThenRunsTheTool)
{
    RegistryFixture registry;
    registry.Own("SYSTEM\\CurrentControlSet\\Services\\USB");
    auto scanner = std::make_unique<FakeUsbDevice>("USB\\VID_08B1&PID_0013\\SUPPORTALSHELL1",
                                                   std::vector<std::string>{"USB\\VID_08B1&PID_0013"},
                                                   "TS220", "Teller Scan");
    ASSERT_TRUE(scanner->created());
    ModalDriver driver;
    driver.Answer({IDCANCEL, IDCANCEL});   // the scanner warning, then the USB power tool
    driver.OnDialog(kMainCaption, [&](HWND dialog) {
        Press(dialog, IDC_USB_POWER);       // a Teller Scan is attached: Cancel keeps the dialog
        scanner.reset();
        Press(dialog, IDC_USB_POWER);
    });
    const INT_PTR tool = ShowMainDialog(nullptr);
    EXPECT_EQ(IDC_USB_POWER, tool);
    RunTool(static_cast<int>(tool));
    ASSERT_EQ(2u, driver.boxes().size());
    EXPECT_EQ("Please turn the scanner OFF before proceeding.", driver.boxes()[0].text);
    EXPECT_EQ("Confirmation", driver.boxes()[1].caption);
    EXPECT_NE(std::string::npos, driver.boxes()[1].text.find("USB power management is currently 'enabled'."));
    EXPECT_FALSE(KeyExists("SYSTEM\\CurrentControlSet\\Services\\USB")) << "Cancel changes nothing";
}

} // namespace
