// Shows the upload for the README's screenshots, with the same code and resources as the
// program: packs the files given into ARCHIVE, then runs UploadArchive against the server the
// prefix's settings name. A helper thread types a password into the login dialog and then
// writes MARKERS\login-ready; once the upload dialog offers Close it writes
// MARKERS\upload-done. The script takes the pictures and presses the buttons.
//   show_upload MARKERS ARCHIVE SOURCE...
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive_dialog.h"
#include "environment.h"
#include "resource.h"
#include "upload_archive.h"

namespace {

const char kCaption[] = "Duvozo Zurorar Idirova - Upload Files";
std::string g_markers;

void Mark(const char* name)
{
    HANDLE file = CreateFileA((g_markers + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

// The visible dialog with the upload caption that has (or lacks) the login button.
HWND FindUploadWindow(bool login)
{
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", kCaption); w; w = FindWindowExA(nullptr, w, "#32770", kCaption)) {
        if (IsWindowVisible(w) && (GetDlgItem(w, IDC_LOGIN_UPLOAD) != nullptr) == login)
            return w;
    }
    return nullptr;
}

DWORD WINAPI Helper(void*)
{
    HWND login;
    while (!(login = FindUploadWindow(true)))
        Sleep(20);
    SetDlgItemTextA(login, IDC_LOGIN_PASSWORD, "demo password");
    Sleep(300);
    Mark("login-ready");
    for (;;) {
        HWND upload = FindUploadWindow(false);
        char text[16] = "";
        if (upload && GetDlgItemTextA(upload, IDCANCEL, text, sizeof text) && strcmp(text, "Close") == 0)
            break;
        Sleep(20);
    }
    Sleep(300);
    Mark("upload-done");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: show_upload MARKERS ARCHIVE SOURCE...\n");
        return 2;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS };
    InitCommonControlsEx(&controls);
    g_markers = argv[1];
    const std::vector<std::string> sources(argv + 3, argv + argc);
    if (CreateUploadArchive(argv[2], sources).status != ArchiveStatus::Created)
        return 1;
    HANDLE helper = CreateThread(nullptr, 0, Helper, nullptr, 0, nullptr);
    const UploadArchiveResult result = UploadArchive(argv[2]);
    DeleteFileA(argv[2]);
    if (helper)
        CloseHandle(helper);
    return result.uploadsCompleted == 1 ? 0 : 1;
}
