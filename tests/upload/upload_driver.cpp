// The scripted user of the login and upload dialogs.
#include "upload_driver.h"

#include <commctrl.h>

#include "resource.h"
#include "test_files.h"

namespace {

const char kCaption[] = "Duvozo Zurorar Idirova - Upload Files";

LoginSeen ReadLogin(HWND dialog)
{
    LoginSeen seen;
    seen.prompt = WindowText(GetDlgItem(dialog, IDC_LOGIN_PROMPT));
    seen.userName = WindowText(GetDlgItem(dialog, IDC_LOGIN_USERNAME));
    seen.password = WindowText(GetDlgItem(dialog, IDC_LOGIN_PASSWORD));
    seen.locationCode = WindowText(GetDlgItem(dialog, IDC_LOGIN_LOCATION));
    HWND servers = GetDlgItem(dialog, IDC_LOGIN_SERVER);
    seen.serverText = WindowText(servers);
    const LRESULT count = SendMessageA(servers, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char item[1024] = "";
        if (SendMessageA(servers, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof item))
            SendMessageA(servers, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        seen.servers.push_back(item);
    }
    HWND focus = GetFocus();
    seen.focusId = focus ? GetDlgCtrlID(focus) : 0;
    seen.passwordChar = static_cast<char>(SendDlgItemMessageA(dialog, IDC_LOGIN_PASSWORD, EM_GETPASSWORDCHAR, 0, 0));
    return seen;
}

} // namespace

void Press(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

UploadRun RunUploadArchive(const std::string& archivePath, const std::vector<LoginInput>& inputs,
                           const std::function<void(HWND)>& duringUpload, DWORD finishMs,
                           const std::vector<int>& boxAnswers)
{
    UploadRun run;
    ModalDriver driver;
    for (int answer : boxAnswers)
        driver.Answer({answer});
    size_t next = 0;
    driver.OnDialog(kCaption, [&](HWND dialog) {
        if (GetDlgItem(dialog, IDC_LOGIN_UPLOAD)) {
            run.logins.push_back(ReadLogin(dialog));
            while (next < inputs.size()) {
                const LoginInput& input = inputs[next++];
                SetDlgItemTextA(dialog, IDC_LOGIN_USERNAME, input.userName.c_str());
                SetDlgItemTextA(dialog, IDC_LOGIN_PASSWORD, input.password.c_str());
                SetDlgItemTextA(dialog, IDC_LOGIN_LOCATION, input.locationCode.c_str());
                if (!input.server.empty())
                    SetDlgItemTextA(dialog, IDC_LOGIN_SERVER, input.server.c_str());
                const size_t boxes = driver.boxes().size();
                Press(dialog, IDC_LOGIN_UPLOAD);
                if (driver.boxes().size() == boxes || driver.boxes().back().answer == IDYES)
                    return;   // accepted (or confirmed with Yes): the dialog ends
            }
            Press(dialog, IDCANCEL);
            return;
        }
        UploadSeen seen;
        seen.firstDetail = WindowText(GetDlgItem(dialog, IDC_UPLOAD_DETAIL));
        if (duringUpload)
            duringUpload(dialog);
        HWND button = GetDlgItem(dialog, IDCANCEL);
        seen.finished = WaitUntil([&] { return WindowText(button) == "Close"; }, finishMs);
        seen.status = WindowText(GetDlgItem(dialog, IDC_UPLOAD_STATUS));
        seen.detail = WindowText(GetDlgItem(dialog, IDC_UPLOAD_DETAIL));
        seen.button = WindowText(button);
        seen.saveOffered = IsWindowVisible(GetDlgItem(dialog, IDC_UPLOAD_SAVE)) != FALSE;
        seen.barPosition = static_cast<DWORD>(SendDlgItemMessageA(dialog, IDC_UPLOAD_BAR, PBM_GETPOS, 0, 0));
        seen.barRange = static_cast<DWORD>(SendDlgItemMessageA(dialog, IDC_UPLOAD_BAR, PBM_GETRANGE, FALSE, 0));
        run.uploads.push_back(seen);
        Press(dialog, IDCANCEL);
        if (!seen.finished)
            WaitUntil([&] { return WindowText(button) == "Close"; }, 5000), Press(dialog, IDCANCEL);
    });
    run.result = UploadArchive(archivePath.c_str());
    run.boxes = driver.boxes();
    return run;
}
