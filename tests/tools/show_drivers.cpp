// show_drivers [ROW...]: the Manage Scanner Device Drivers dialog as the program shows it, with
// the given rows checked as soon as it is up, until it is closed. For the screenshots.
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>

#include <vector>

#include "admin_check.h"
#include "environment.h"
#include "manage_drivers_dialog.h"

namespace {

const char kCaption[] = "Duvozo Zurorar Idirova - Manage Scanner Device Drivers";
const int kListId = 1037;

std::vector<int> g_rows;

// Checks the rows once the dialog shows; SendMessage runs it on the dialog's thread.
DWORD WINAPI CheckRows(void*)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        HWND dialog = FindWindowA("#32770", kCaption);
        if (dialog && IsWindowVisible(dialog)) {
            for (int row : g_rows) {
                LVITEMA item = {};
                item.stateMask = LVIS_STATEIMAGEMASK;
                item.state = INDEXTOSTATEIMAGEMASK(2);
                SendMessageA(GetDlgItem(dialog, kListId), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
            }
            return 0;
        }
        Sleep(10);
    }
    return 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    for (char* next = commandLine; *next;) {
        char* end = nullptr;
        const long row = strtol(next, &end, 10);
        if (end == next)
            break;
        g_rows.push_back(static_cast<int>(row));
        next = end;
    }
    g_hInstance = instance;
    g_isAdministrator = IsUserAdministrator();
    HANDLE thread = CreateThread(nullptr, 0, CheckRows, nullptr, 0, nullptr);
    try {
        ShowManageDriversDialog();
    } catch (...) {
        return 1;
    }
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return 0;
}
