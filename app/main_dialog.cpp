// Main dialog: bitmap buttons, grey background, and the checks some buttons need first.
#include "main_dialog.h"

#include "device_detection.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "environment.h"
#include "resource.h"

namespace {

// A tool button's control id, the bitmap resource shown on it, and that bitmap once it is loaded.
struct ButtonBitmap {
    int controlId;
    int bitmapId;
    HBITMAP bitmap;   // loaded on first use, kept for the process's life
};

// The all-zero last row stops the loop in ApplyButtonBitmaps, so new buttons go above it.
ButtonBitmap g_buttonBitmaps[] = {
    {IDC_SEND_FILES, IDB_SEND_FILES, nullptr},
    {IDC_USB_POWER, IDB_USB_POWER, nullptr},
    {IDC_MANAGE_DRIVERS, IDB_MANAGE_DRIVERS, nullptr},
    {IDC_RESET_PERMISSIONS, IDB_RESET_PERMISSIONS, nullptr},
    {IDC_CALIBRATE_TS220, IDB_CALIBRATE_TS220, nullptr},
    {IDC_REPAIR_COOKIES, IDB_REPAIR_COOKIES, nullptr},
    {IDC_CALIBRATE_TS230, IDB_CALIBRATE_TS230, nullptr},
    {IDC_CALIBRATE_TS240, IDB_CALIBRATE_TS240, nullptr},
    {IDC_CALIBRATE_CX30, IDB_CALIBRATE_CX30, nullptr},
    {IDC_DELETE_DATABASE, IDB_DELETE_DATABASE, nullptr},
    {IDC_REMOTE_SUPPORT, IDB_REMOTE_SUPPORT, nullptr},
    {IDC_DEVICE_MANAGER, IDB_DEVICE_MANAGER, nullptr},
    {IDC_CHECK_COMPUTER, IDB_CHECK_COMPUTER, nullptr},
    {IDCANCEL, IDB_EXIT_PROGRAM, nullptr},
    {0, 0, nullptr},
};

// ConfirmScannerOff calls this once per check. SetScannerProbe replaces it.
ScannerProbe g_scannerProbe = IsTellerScanAttached;

const COLORREF kDialogGrey = RGB(0xCC, 0xCC, 0xCC);

// True when the user has administrator rights; otherwise says why not.
bool AdministratorOrSorry(HWND dialog)
{
    // This reads the flag RunSupportal set once at start-up. Rights are not checked again here.
    if (!g_isAdministrator) {
        MessageBoxA(dialog, "I'm sorry, but that function requires full administrative rights.",
                    "Sorry", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// Ending the dialog hands its result to the main loop: 0 for Exit Program, or the button's id for
// a tool. A refused tool leaves the dialog open. Unlisted ids return FALSE, so the dialog manager
// handles them.
INT_PTR OnCommand(HWND dialog, int id)
{
    switch (id) {
    case IDCANCEL:  // "Exit Program", Escape or the close box
        EndDialog(dialog, 0);
        return TRUE;
    case IDC_SEND_FILES:
    case IDC_MANAGE_DRIVERS:
    case IDC_CALIBRATE_TS220:
    case IDC_CALIBRATE_TS230:
    case IDC_DELETE_DATABASE:
    case IDC_REMOTE_SUPPORT:
    case IDC_DEVICE_MANAGER:
    case IDC_REPAIR_COOKIES:
    case IDC_CALIBRATE_TS240:
    case IDC_CALIBRATE_CX30:
    case IDC_CHECK_COMPUTER:
    case IDC_RESET_PERMISSIONS:
    case IDC_USB_POWER:
        if (ToolMayRun(dialog, id))
            EndDialog(dialog, id);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool ToolMayRun(HWND dialog, int id)
{
    switch (id) {
    case IDC_RESET_PERMISSIONS:
        return AdministratorOrSorry(dialog);
    case IDC_USB_POWER:
        // The scanner is asked about first. Cancelling there returns false without showing the
        // administrator box.
        return ConfirmScannerOff(dialog) && AdministratorOrSorry(dialog);
    }
    return true;
}

void SetScannerProbe(ScannerProbe probe)
{
    g_scannerProbe = probe ? probe : IsTellerScanAttached;
}

bool ConfirmScannerOff(HWND dialog)
{
    // The probe runs again after each Retry. The loop ends only when no scanner is found, or when
    // the user picks anything but Retry, and closing the box counts as Cancel.
    while (g_scannerProbe(dialog)) {
        if (MessageBoxA(dialog, "Please turn the scanner OFF before proceeding.", "Warning",
                        MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return false;
    }
    return true;
}

void ApplyButtonBitmaps(HWND dialog)
{
    for (ButtonBitmap* row = g_buttonBitmaps; row->controlId != 0; ++row) {
        // A bitmap that fails to load stays null and is tried again on the next call, and the
        // button then gets no image. The bitmap is loaded even when this dialog has no such
        // control.
        if (!row->bitmap)
            row->bitmap = static_cast<HBITMAP>(LoadImageA(g_hInstance, MAKEINTRESOURCEA(row->bitmapId),
                                                          IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        HWND button = GetDlgItem(dialog, row->controlId);
        if (!button)
            continue;
        // Keep the button's type (the default button stays the default) and add the bitmap style.
        const LONG_PTR style = GetWindowLongPtrA(button, GWL_STYLE) | BS_BITMAP;
        SetWindowLongPtrA(button, GWL_STYLE, style);
        // BM_SETSTYLE takes only the style's low word, and TRUE redraws the button with the new
        // style.
        SendMessageA(button, BM_SETSTYLE, static_cast<WPARAM>(style & 0xFFFF), TRUE);
        SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(row->bitmap));
    }
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDialogCaption(dialog, "Supportal");
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        ApplyButtonBitmaps(dialog);
        // FALSE tells the dialog manager not to move the focus set above.
        return FALSE;  // keeps the focus on "Exit Program"
    case WM_CTLCOLORDLG:
    // The returned brush paints the dialog's and the statics' backgrounds. SetBkColor makes the
    // text's own background grey.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, kDialogGrey);
        return reinterpret_cast<INT_PTR>(g_dialogBrush);
    }
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

INT_PTR ShowMainDialog(HWND owner)
{
    // The brush is made before the dialog exists, so its colour messages have a brush to return.
    CreateDialogBrush();
    return ShowModalDialog(IDD_MAIN, owner, GuardedDialogProc<MainDialogProc>, 0);
}
