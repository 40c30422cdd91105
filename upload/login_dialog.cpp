// The login dialog: fields filled from the context, the server list in the combo box, focus
// on the password, and the typed values checked before they are accepted.
#include "login_dialog.h"

#include <stdio.h>

#include <string>

#include "credential_memory.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "resource.h"
#include "upload_settings.h"

namespace {

const char kPrompt[] = "Please provide your Velmora Financial Services, Inc. User Credentials.";

void OnInitDialog(HWND dialog, UploadContext* context)
{
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
    SetDialogCaption(dialog, "Upload Files");
    SetDlgItemTextA(dialog, IDC_LOGIN_PROMPT, kPrompt);
    // Room for what the context keeps: 127 characters each, 1023 for the server.
    SendDlgItemMessageA(dialog, IDC_LOGIN_USERNAME, EM_LIMITTEXT, sizeof context->userName - 1, 0);
    SendDlgItemMessageA(dialog, IDC_LOGIN_PASSWORD, EM_LIMITTEXT, sizeof context->password - 1, 0);
    SendDlgItemMessageA(dialog, IDC_LOGIN_LOCATION, EM_LIMITTEXT, sizeof context->locationCode - 1, 0);
    SendDlgItemMessageA(dialog, IDC_LOGIN_SERVER, CB_LIMITTEXT, sizeof context->serverUrl - 1, 0);
    SetDlgItemTextA(dialog, IDC_LOGIN_USERNAME, context->userName);
    SetDlgItemTextA(dialog, IDC_LOGIN_PASSWORD, context->password);
    // The system converted the text through this thread's stack.
    WipeSpentStack();
    SetDlgItemTextA(dialog, IDC_LOGIN_LOCATION, context->locationCode);
    SendDlgItemMessageA(dialog, IDC_LOGIN_PASSWORD, EM_SETPASSWORDCHAR, '*', 0);
    HWND servers = GetDlgItem(dialog, IDC_LOGIN_SERVER);
    for (const std::string& url : ServerUrlList())
        SendMessageA(servers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(url.c_str()));
    // The context's server text: the first server at first, what the user typed later.
    SetWindowTextA(servers, context->serverUrl);
    SetFocus(GetDlgItem(dialog, IDC_LOGIN_PASSWORD));
}

// Asks before credentials go to another machine in plain text; true when they may be sent.
// No (the default) keeps the login dialog, so that the user can choose an https server.
bool ConfirmPlainTextCredentials(HWND dialog, const char* serverUrl)
{
    const std::string host = PlainTextCredentialsHost(serverUrl);
    if (host.empty())
        return true;
    char text[1200];
    snprintf(text, sizeof text,
             "The server %s is reached over plain http: your user name and password would be "
             "readable by anyone on the network between this computer and that server.\n\n"
             "Send them anyway?",
             host.c_str());
    return MessageBoxA(dialog, text, "Warning", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void OnUpload(HWND dialog, UploadContext* context)
{
    // What was typed goes straight into credential memory, never into a copy on this stack.
    CredentialBlock<UploadContext> typed;
    if (!typed) {
        MessageBoxA(dialog, "There is not enough memory to keep the password.", "Warning", MB_OK | MB_ICONWARNING);
        return;
    }
    *typed.get() = *context;
    GetDlgItemTextA(dialog, IDC_LOGIN_USERNAME, typed->userName, sizeof typed->userName);
    GetDlgItemTextA(dialog, IDC_LOGIN_PASSWORD, typed->password, sizeof typed->password);
    // The system converted the text through this thread's stack.
    WipeSpentStack();
    GetDlgItemTextA(dialog, IDC_LOGIN_LOCATION, typed->locationCode, sizeof typed->locationCode);
    GetDlgItemTextA(dialog, IDC_LOGIN_SERVER, typed->serverUrl, sizeof typed->serverUrl);
    const std::string problem = CheckLoginInput(*typed.get());
    bool accepted = false;
    if (!problem.empty())
        MessageBoxA(dialog, problem.c_str(), "Warning", MB_OK | MB_ICONWARNING);
    else
        accepted = ConfirmPlainTextCredentials(dialog, typed->serverUrl);
    if (accepted) {
        *context = *typed.get();
        EndDialog(dialog, 1);
    }
}

} // namespace

INT_PTR CALLBACK LoginDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, reinterpret_cast<UploadContext*>(lParam));
        return FALSE;   // the focus is set: the password field
    case WM_COMMAND: {
        UploadContext* context = reinterpret_cast<UploadContext*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        switch (LOWORD(wParam)) {
        case IDC_LOGIN_UPLOAD:
            if (context)
                OnUpload(dialog, context);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

INT_PTR ShowLoginDialog(UploadContext* context)
{
    return ShowModalDialog(IDD_UPLOAD_LOGIN, nullptr, GuardedDialogProc<LoginDialog>,
                           reinterpret_cast<LPARAM>(context));
}
