// Check This Computer in the real program, driven from outside: a machine with USB selective
// suspend on and a vendor's cookie decision blocked shows both rows "Needs repair"; Repair on
// each runs the tool as the main dialog's button does (the USB tool's question answered OK) and
// the row turns "OK".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "cookie_repair.h"
#include "product_registry.h"
#include "remote_ui.h"
#include "resource.h"
#include "test_files.h"

namespace {

const char kWelcomeCaption[] = "Duvozo Zurorar Idirova";
const char kMainCaption[] = "Duvozo Zurorar Idirova - Supportal";
const char kCheckupCaption[] = "Duvozo Zurorar Idirova - Check This Computer";
const char kUsbKey[] = "SYSTEM\\CurrentControlSet\\Services\\USB";
// Each wait below, for a dialog, a grid answer or the program's exit, gives up after this many
// milliseconds.
const DWORD kTimeoutMs = 60000;

// The USB switch as the test found it, put back at the end.
class SavedUsbSwitch {
public:
    // Reads the switch before the test changes it; m_had records whether the value existed at all,
    // so the destructor can tell a value to restore from one to remove.
    SavedUsbSwitch()
    {
        DWORD size = sizeof m_value;
        m_had = RegGetValueA(HKEY_LOCAL_MACHINE, kUsbKey, "DisableSelectiveSuspend", RRF_RT_REG_DWORD, nullptr, &m_value,
                             &size) == ERROR_SUCCESS;
    }
    // Puts the machine back as it was found, writing the saved value back or deleting the value
    // the test created; if the key cannot be opened for writing it leaves things as they are.
    ~SavedUsbSwitch()
    {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUsbKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        if (m_had)
            RegSetValueExA(key, "DisableSelectiveSuspend", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_value), sizeof m_value);
        else
            RegDeleteValueA(key, "DisableSelectiveSuspend");
        RegCloseKey(key);
    }

private:
    bool m_had = false;
    DWORD m_value = 0;
};

// An ASSERT here returns only from this helper, so the test goes on after a failure to open the
// key; a null `name` sets the key's default value, which is how the per-site cookie decisions
// below are stored.
void SetDword(HKEY root, const std::string& path, const char* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// SetUp and TearDown clear the product key and the cookie-decision history, so each run starts and
// ends without them; m_usb is built before SetUp and destroyed after TearDown, so the USB switch
// is restored even when the test fails.
class CheckupProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteProductKey();
        RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY);
    }
    void TearDown() override
    {
        DeleteProductKey();
        RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY);
    }
    SavedUsbSwitch m_usb;
};

// Waits until the row named `check` has an answer, and returns its state ("" on timeout).
std::string AnsweredState(HWND grid, const std::string& check)
{
    std::string state;
    // A row number of 0 means the check is not listed yet; an empty text or "Checking..." means it
    // has not answered, so the wait keeps polling; on timeout the last text read is returned.
    WaitFor([&] {
        const int row = FindRemoteGridRow(grid, 1, check);
        state = row ? RemoteGridText(grid, 2, row) : "";
        return !state.empty() && state != "Checking...";
    }, kTimeoutMs);
    return state;
}

TEST_F(CheckupProgramTest, SelectiveSuspendOnAndABlockedCookieNeedRepairAndRepairTurnsEachOk)
{
    // 0 is the state the checkup reports as "USB selective suspend is on", so that row should need
    // repair.
    SetDword(HKEY_LOCAL_MACHINE, kUsbKey, "DisableSelectiveSuspend", 0);
    SetDword(HKEY_CURRENT_USER, std::string(P3P_HISTORY_KEY) + "\\velmora.example", nullptr, 2);
    // Only the site with decision 2 is named in the expected reason below; this site's value 1
    // must not show up there.
    SetDword(HKEY_CURRENT_USER, std::string(P3P_HISTORY_KEY) + "\\zirdeposit.example", nullptr, 1);

    DrivenProgram program(BinaryFolder() + "\\Supportal.exe", "", BinaryFolder());
    ASSERT_TRUE(program.started());
    HWND welcome = program.WaitForDialog(kWelcomeCaption);
    ASSERT_TRUE(welcome);
    // The welcome dialog has to be answered before the main dialog appears.
    PostButton(welcome, IDOK);
    HWND mainDialog = program.WaitForDialog(kMainCaption);
    ASSERT_TRUE(mainDialog);
    EXPECT_EQ("Check This Computer", RemoteText(GetDlgItem(mainDialog, IDC_CHECK_COMPUTER)));
    PostButton(mainDialog, IDC_CHECK_COMPUTER);
    HWND checkup = program.WaitForDialog(kCheckupCaption, IDC_CHECKUP_REPAIR);
    ASSERT_TRUE(checkup) << "no checkup dialog";
    HWND grid = GetDlgItem(checkup, IDC_CHECKUP_GRID);

    EXPECT_EQ("Needs repair", AnsweredState(grid, "USB selective suspend"));
    EXPECT_EQ("Needs repair", AnsweredState(grid, "Cookie decisions"));
    // Both rows have answered by now, so these lookups find them.
    const int usbRow = FindRemoteGridRow(grid, 1, "USB selective suspend");
    const int cookieRow = FindRemoteGridRow(grid, 1, "Cookie decisions");
    EXPECT_EQ("USB selective suspend is on (the switch reads 0).", RemoteGridText(grid, 4, usbRow));
    EXPECT_EQ("Cookies of the vendor's sites are not all accepted: velmora.example: decision 2.",
              RemoteGridText(grid, 4, cookieRow));
    EXPECT_EQ("Repair...", RemoteGridText(grid, 3, usbRow));

    // The USB tool asks first, then says what it did: both boxes answered as a user would.
    ASSERT_TRUE(ClickRemoteGridCell(grid, 1, usbRow));
    // Repair works on the row just clicked, which is why the cell is clicked first.
    PostButton(checkup, IDC_CHECKUP_REPAIR);
    HWND question = program.WaitForDialog("Confirmation");
    ASSERT_TRUE(question) << "no question from the USB power tool";
    PostButton(question, IDOK);
    HWND told = program.WaitForDialog("Information");
    ASSERT_TRUE(told) << "no outcome box from the USB power tool";
    PostButton(told, IDOK);
    EXPECT_EQ("OK", AnsweredState(grid, "USB selective suspend"));
    EXPECT_EQ("USB selective suspend is off.", RemoteGridText(grid, 4, usbRow));

    ASSERT_TRUE(ClickRemoteGridCell(grid, 1, cookieRow));
    PostButton(checkup, IDC_CHECKUP_REPAIR);
    // The cookie repair shows no boxes, so the test only waits for the state; the EXPECT after it
    // reports a timeout.
    WaitFor([&] { return RemoteGridText(grid, 2, cookieRow) == "OK"; }, kTimeoutMs);
    EXPECT_EQ("OK", RemoteGridText(grid, 2, cookieRow));
    EXPECT_EQ("Cookies of the vendor's sites are accepted.", RemoteGridText(grid, 4, cookieRow));

    // Cancel on the checkup returns to the main dialog, whose Cancel ends the program.
    PostButton(checkup, IDCANCEL);
    mainDialog = program.WaitForDialog(kMainCaption);
    ASSERT_TRUE(mainDialog) << "the main dialog did not come back";
    PostButton(mainDialog, IDCANCEL);
    // The starting value is not 0, so an exit code that was never filled in cannot pass as a clean
    // exit.
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(program.WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

} // namespace
