// The yardstick for Supportal's start-up benchmark: a bare Win32 program, built with the same
// toolchain and flags, that shows one modal dialog from a template and ends with 0 when the
// dialog is closed.
#include <windows.h>
#include <commctrl.h>

namespace {

INT_PTR CALLBACK MinimalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    DialogBoxParamA(instance, "MINIMAL", nullptr, MinimalDialogProc, 0);
    return 0;
}
