// Welcome dialog: the disclaimer text, Accept and Decline.
#include "welcome_dialog.h"

#include "dialog_caption.h"
#include "dialog_guard.h"
#include "resource.h"

namespace {

const char kWelcomeText[] =
    "     Welcome to the Velmora Financial Services, Inc. Supportal.  This tool contains some "
    "powerful features and can only be used under the direction of Velmora Financial Services, "
    "Inc. Technical Support Staff.\n\n"
    "     The Supportal has the ability to transmit various files and data from your computer "
    "that are essential for technical support purposes.  By proceeding, you acknowledge this "
    "capability and expressly authorize Velmora Financial Services, Inc. to transmit, without "
    "liability, such files and data for the limited purpose of resolving your technical support "
    "needs.\n\n"
    "     Velmora Financial Services, Inc. will maintain the confidentiality of the transmitted "
    "files and data and will not share this information with third parties.  You may decline "
    "to transmit such files and data.  However, if you so decline, Velmora Financial Services, "
    "Inc. may not be able to effectively assist you in resolving your technical support needs.\n";

// The value given to EndDialog becomes what ShowModalDialog returns: 1 only for Accept and 0 for
// every way of declining, so a new button must end the dialog with one of these values.
INT_PTR CALLBACK WelcomeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDialogCaption(dialog, nullptr);
        SetDlgItemTextA(dialog, IDC_WELCOME_TEXT, kWelcomeText);
        // Returning TRUE lets the system put the focus on the dialog's default control.
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:      // Accept
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:  // Decline, Escape or the close box
            EndDialog(dialog, 0);
            return TRUE;
        }
        // Other commands fall through to FALSE and are left to the system's own dialog handling.
        break;
    }
    return FALSE;
}

} // namespace

bool ShowWelcomeDialog(HWND owner)
{
    // Only a result of exactly 1 counts as acceptance; 0, or any other value that comes back, is
    // treated as Decline.
    return ShowModalDialog(IDD_WELCOME, owner, GuardedDialogProc<WelcomeDialogProc>, 0) == 1;
}
