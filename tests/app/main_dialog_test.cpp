// Main dialog: its controls and bitmaps, colours, the buttons that end it, the refusals
// without administrator rights and the scanner-off loop. Each test drives the real modal
// dialog from inside its loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "main_dialog.h"
#include "modal_driver.h"
#include "resource.h"
#include "windows_error.h"

namespace {

const char kMainCaption[] = "Duvozo Zurorar Idirova - Supportal";

// Sends the same WM_COMMAND a real button press would. SendMessage runs the dialog's handler
// before Click returns, so a check on the next line already sees the effect, such as a refusal box
// or the dialog closing.
void Click(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Scanner answers for ConfirmScannerOff: attached for the first `t_attachedChecks` checks.
int t_attachedChecks = 0;
// Counts every call to ScriptedScanner; SetUp sets it back to 0 so each test starts its count
// fresh.
int t_checks = 0;
// Reports the scanner as attached while the call count stays within t_attachedChecks. With 2,
// calls 1 and 2 return true and call 3 returns false.
bool ScriptedScanner(HWND)
{
    ++t_checks;
    return t_checks <= t_attachedChecks;
}
// Sets the last error before throwing. The failure test below expects the caught error's Code() to
// be ERROR_INVALID_DATA and its Context() to be this text.
bool ThrowingScanner(HWND)
{
    SetLastError(ERROR_INVALID_DATA);
    throw CWindowsError("SetupDiGetClassDevs failed");
}

// Each test starts with administrator rights and the scripted scanner at zero checks. TearDown
// clears the probe and the rights flag so that no later test inherits them.
class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Uses the test executable's own module, the one PixelsOf comparisons load the expected
        // bitmaps from.
        g_hInstance = GetModuleHandleA(nullptr);
        g_isAdministrator = true;
        t_attachedChecks = 0;
        t_checks = 0;
        SetScannerProbe(ScriptedScanner);
    }
    void TearDown() override
    {
        SetScannerProbe(nullptr);
        g_isAdministrator = false;
    }

    // Shows the dialog, runs `script` inside it, and returns the dialog's result.
    INT_PTR Show(std::function<void(HWND)> script)
    {
        // The script is registered before showing, because ShowMainDialog blocks in its modal loop
        // until the dialog ends. The driver runs the script from inside that loop.
        driver.OnDialog(kMainCaption, std::move(script));
        return ShowMainDialog(nullptr);
    }

    // One driver lives for the whole test, so boxes recorded across several Show calls add up. The
    // checks after a loop therefore cover every run.
    ModalDriver driver;
};

struct ToolButton {
    int id;
    const char* label;
    int bitmap;
};

// The id, text and bitmap resource of each tool button. The same text is expected on the button
// and on its label at id + IDC_LABEL_OFFSET. Exit Program is the IDCANCEL button.
const ToolButton kButtons[] = {
    {IDC_SEND_FILES, "Send Files to Velmora", IDB_SEND_FILES},
    {IDC_DELETE_DATABASE, "Delete Database File", IDB_DELETE_DATABASE},
    {IDC_REPAIR_COOKIES, "Repair Internet Explorer Cookies.", IDB_REPAIR_COOKIES},
    {IDC_RESET_PERMISSIONS, "Reset File and Registry Permissions", IDB_RESET_PERMISSIONS},
    {IDC_REMOTE_SUPPORT, "Remote Technical Support.", IDB_REMOTE_SUPPORT},
    {IDC_CALIBRATE_TS220, "Calibrate TS220", IDB_CALIBRATE_TS220},
    {IDC_CALIBRATE_TS230, "Calibrate TS230", IDB_CALIBRATE_TS230},
    {IDC_CALIBRATE_TS240, "Calibrate TS240", IDB_CALIBRATE_TS240},
    {IDC_CALIBRATE_CX30, "Calibrate CX30", IDB_CALIBRATE_CX30},
    {IDC_USB_POWER, "Modify USB Power Management", IDB_USB_POWER},
    {IDC_MANAGE_DRIVERS, "Manage Device Drivers", IDB_MANAGE_DRIVERS},
    {IDC_DEVICE_MANAGER, "DEVMGMT.MSC (control panel)", IDB_DEVICE_MANAGER},
    {IDCANCEL, "Exit Program", IDB_EXIT_PROGRAM},
};

// The 32-bit pixels of a bitmap, for comparing two bitmaps by content.
std::vector<DWORD> PixelsOf(HBITMAP bitmap, SIZE* size)
{
    // Reads the size with GetObject, then asks GetDIBits for a 32-bit copy. The negative height
    // returns rows top-down, so two bitmaps of the same size line up pixel for pixel. A 40 by 40
    // bitmap gives 1600 values.
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    // GetDIBits needs a device context for the conversion. The screen's is borrowed and released
    // straight away.
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return pixels;
}

TEST_F(MainDialogTest, ControlsLabelsAndBitmaps)
{
    INT_PTR result = Show([](HWND dialog) {
        EXPECT_EQ(kMainCaption, WindowText(dialog));
        EXPECT_NE(0, SendMessageA(dialog, WM_GETICON, ICON_BIG, 0)) << "program icon";
        EXPECT_EQ(GetDlgItem(dialog, IDCANCEL), GetFocus()) << "Exit Program has the focus";
        const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        EXPECT_EQ(DC_HASDEFID, HIWORD(defaultId));
        EXPECT_EQ(IDCANCEL, LOWORD(defaultId)) << "Exit Program is the default button";

        EXPECT_EQ("Software Tools", WindowText(GetDlgItem(dialog, IDC_SOFTWARE_TOOLS)));
        EXPECT_EQ("Scanner Tools", WindowText(GetDlgItem(dialog, IDC_SCANNER_TOOLS)));
        EXPECT_EQ("Device Driver Tools", WindowText(GetDlgItem(dialog, IDC_DRIVER_TOOLS)));

        for (const ToolButton& button : kButtons) {
            SCOPED_TRACE(button.label);
            HWND control = GetDlgItem(dialog, button.id);
            ASSERT_NE(nullptr, control);
            EXPECT_EQ(button.label, WindowText(control));
            EXPECT_EQ(button.label, WindowText(GetDlgItem(dialog, button.id + IDC_LABEL_OFFSET)));
            EXPECT_TRUE(GetWindowLongA(control, GWL_STYLE) & BS_BITMAP);

            HBITMAP shown = reinterpret_cast<HBITMAP>(SendMessageA(control, BM_GETIMAGE, IMAGE_BITMAP, 0));
            ASSERT_NE(nullptr, shown);
            HBITMAP expected = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
                MAKEINTRESOURCEA(button.bitmap), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
            SIZE shownSize, expectedSize;
            // The button's handle is not the freshly loaded one, so the two are compared by pixels
            // rather than by handle.
            EXPECT_EQ(PixelsOf(expected, &expectedSize), PixelsOf(shown, &shownSize)) << "bitmap " << button.bitmap;
            EXPECT_EQ(40, shownSize.cx);
            DeleteObject(expected);
        }
        // Without this click the modal loop never ends and Show does not return.
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, result) << "Exit Program ends the dialog with 0";
}

TEST_F(MainDialogTest, GreyBackgroundAndButtonFacesOnScreen)
{
    Show([](HWND dialog) {
        // Forces an immediate repaint of the dialog and all its children, so that GetPixel reads
        // what was actually drawn.
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        HDC dc = GetDC(dialog);
        RECT client;
        GetClientRect(dialog, &client);
        EXPECT_EQ(RGB(0xCC, 0xCC, 0xCC), GetPixel(dc, client.right - 4, client.bottom - 4)) << "dialog background";

        // A group heading's static is wider than its text: its far end shows the static's background.
        HWND heading = GetDlgItem(dialog, IDC_SCANNER_TOOLS);
        RECT box;
        GetWindowRect(heading, &box);
        // A RECT is two POINTs, so this converts both screen corners into dialog client
        // coordinates at once.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(RGB(0xCC, 0xCC, 0xCC), GetPixel(dc, box.right - 2, (box.top + box.bottom) / 2)) << "static background";

        // The middle of a button shows the middle of its bitmap.
        HWND button = GetDlgItem(dialog, IDC_SEND_FILES);
        GetWindowRect(button, &box);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        HBITMAP face = reinterpret_cast<HBITMAP>(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
        HDC memory = CreateCompatibleDC(dc);
        // The bitmap must be selected into a memory context before GetPixel can read it. The old
        // object is put back before DeleteDC.
        HGDIOBJ old = SelectObject(memory, face);
        const POINT centre = { (box.left + box.right) / 2, (box.top + box.bottom) / 2 };
        // Sample a 5x5 grid around the centre; allow the image to sit a pixel or two off
        // centre, and take the best placement.
        int best = 0;
        // Tries 25 placements, shifting by -2 to +2 on each axis. Each placement compares 25
        // points at offsets -6, -3, 0, 3 and 6 from the centre. 20 is the centre of the
        // 40-pixel-wide bitmap. A best of 25 means some placement matched every point.
        for (int shiftY = -2; shiftY <= 2; ++shiftY) {
            for (int shiftX = -2; shiftX <= 2; ++shiftX) {
                int matches = 0;
                for (int dy = -6; dy <= 6; dy += 3)
                    for (int dx = -6; dx <= 6; dx += 3)
                        matches += GetPixel(dc, centre.x + dx, centre.y + dy)
                                == GetPixel(memory, 20 + dx + shiftX, 20 + dy + shiftY);
                best = matches > best ? matches : best;
            }
        }
        EXPECT_EQ(25, best) << "the centre of the button shows the centre of its bitmap";
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(dialog, dc);
        Click(dialog, IDCANCEL);
    });
}

TEST_F(MainDialogTest, ToolButtonsEndTheDialogWithTheirId)
{
    // Without rights, these buttons must still end the dialog.
    g_isAdministrator = false;  // none of these needs the rights here
    const int ids[] = {IDC_SEND_FILES, IDC_MANAGE_DRIVERS, IDC_CALIBRATE_TS220, IDC_CALIBRATE_TS230,
                       IDC_DELETE_DATABASE, IDC_REMOTE_SUPPORT, IDC_DEVICE_MANAGER, IDC_REPAIR_COOKIES,
                       IDC_CALIBRATE_TS240, IDC_CALIBRATE_CX30};
    for (int id : ids) {
        SCOPED_TRACE(id);
        // Each Show opens a new modal dialog, and OnDialog gives it this iteration's click.
        EXPECT_EQ(id, Show([id](HWND dialog) { Click(dialog, id); }));
    }
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(MainDialogTest, AdministratorToolsAreRefusedWithoutRights)
{
    g_isAdministrator = false;
    // The two refused clicks leave the dialog open. Only the last click ends it, so the result is
    // IDC_SEND_FILES.
    INT_PTR result = Show([](HWND dialog) {
        Click(dialog, IDC_RESET_PERMISSIONS);
        EXPECT_TRUE(IsWindowVisible(dialog)) << "refused: the dialog stays open";
        Click(dialog, IDC_USB_POWER);
        EXPECT_TRUE(IsWindowVisible(dialog));
        Click(dialog, IDC_SEND_FILES);
    });
    EXPECT_EQ(IDC_SEND_FILES, result);
    // One box for each refused click, and none for Send Files.
    ASSERT_EQ(2u, driver.boxes().size());
    for (const BoxRecord& box : driver.boxes()) {
        EXPECT_EQ("Sorry", box.caption);
        EXPECT_EQ("I'm sorry, but that function requires full administrative rights.", box.text);
    }
}

TEST_F(MainDialogTest, AdministratorToolsPassWithRights)
{
    for (int id : {IDC_RESET_PERMISSIONS, IDC_USB_POWER}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(id, Show([id](HWND dialog) { Click(dialog, id); }));
    }
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(MainDialogTest, ScannerMustBeSwitchedOffBeforeUsbPower)
{
    // Attached for two checks: Retry, Retry, then the third check finds it off.
    t_attachedChecks = 2;
    // The two answers are used in order by the two warning boxes. The third check finds the
    // scanner off, so the dialog ends with the USB power id after exactly 3 checks.
    driver.Answer({IDRETRY, IDRETRY});
    EXPECT_EQ(IDC_USB_POWER, Show([](HWND dialog) { Click(dialog, IDC_USB_POWER); }));
    EXPECT_EQ(3, t_checks);
    ASSERT_EQ(2u, driver.boxes().size());
    for (const BoxRecord& box : driver.boxes()) {
        EXPECT_EQ("Warning", box.caption);
        EXPECT_EQ("Please turn the scanner OFF before proceeding.", box.text);
    }
}

TEST_F(MainDialogTest, CancelWhileTheScannerIsOnKeepsTheDialogWithoutRightsCheck)
{
    g_isAdministrator = false;
    // 100 attached checks keep the scanner on for the whole test. Retry leads to a second check,
    // Cancel stops the loop, and the dialog stays open.
    t_attachedChecks = 100;
    driver.Answer({IDRETRY, IDCANCEL});
    INT_PTR result = Show([](HWND dialog) {
        Click(dialog, IDC_USB_POWER);
        EXPECT_TRUE(IsWindowVisible(dialog));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(2, t_checks);
    // Rights are off, yet no "Sorry" box follows. The scanner loop runs first, and cancelling it
    // ends the click before any rights check.
    ASSERT_EQ(2u, driver.boxes().size()) << "two warnings and no refusal";
    EXPECT_EQ("Warning", driver.boxes()[1].caption);
}

TEST_F(MainDialogTest, ScannerCheckFailureLeavesTheDialogAsAnException)
{
    SetScannerProbe(ThrowingScanner);
    HWND shown = nullptr;
    // The exception leaves ShowMainDialog through its modal loop. ADD_FAILURE is reached only if
    // Show returns normally.
    try {
        Show([&shown](HWND dialog) {
            shown = dialog;
            Click(dialog, IDC_USB_POWER);
        });
        ADD_FAILURE() << "no exception";
    } catch (const CWindowsError& error) {
        EXPECT_EQ("SetupDiGetClassDevs failed", error.Context());
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), error.Code());
    }
    // The script kept the handle, so it can be checked that the window was destroyed while the
    // exception unwound.
    EXPECT_FALSE(IsWindow(shown)) << "the dialog is gone";
    EXPECT_TRUE(driver.boxes().empty());
}

} // namespace
