// Manage dialog responsiveness benchmark: shows the Manage Scanner Device Drivers dialog and,
// from a second thread, sends it a message every 10 ms from the moment it is up, noting the
// longest it took to answer, until the first refresh has filled every status cell and for 4.5 s
// more (two device refreshes); then closes it. Prints "longest-answer-ms N", "filled-ms N" (from
// up to filled) and "messages N".
//   managedialog_bench dialog   the program's dialog (ShowManageDriversDialog)
//   managedialog_bench before   the same template with a procedure of this file's that computes
//                               the statuses on the dialog's own thread: on a first tick after
//                               100 ms both columns, then the device column every 2 s
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "bench_timing.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "environment.h"
#include "manage_drivers_dialog.h"
#include "resource.h"
#include "scanner_models.h"

namespace {

const DWORD kPeriodMs = 10;
const double kAfterFilledMs = 4500;
const double kFillLimitMs = 300000;      // the benchmark fails when the cells never fill
const UINT kSendLimitMs = 120000;        // an answer later than this counts as this long
const char kChecking[] = "Checking...";

// ---- The statuses on the dialog's own thread ------------------------------------------------

const UINT_PTR kTimer = 1;
bool g_firstTick = true;

// Sets a cell when its text changes and paints it at once.
void WriteCell(HWND list, int row, int column, const char* text)
{
    char current[64] = "";
    LVITEMA cell = {};
    cell.iSubItem = column;
    cell.pszText = current;
    cell.cchTextMax = sizeof current;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    if (strcmp(current, text) == 0)
        return;
    cell.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    UpdateWindow(list);
}

INT_PTR CALLBACK StatusesOnDialogThread(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    HWND list = GetDlgItem(dialog, IDC_MANAGE_DRIVERS_LIST);
    switch (message) {
    case WM_INITDIALOG: {
        SetDialogCaption(dialog, "Manage Scanner Device Drivers");
        const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
        const char* const titles[] = {"Scanner Type", "Driver Status", "Device Status"};
        for (int index = 0; index < 3; ++index) {
            LVCOLUMNA column = {};
            column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
            column.cx = 100;
            column.pszText = const_cast<char*>(titles[index]);
            SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
        }
        for (DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry) {
            LVITEMA row = {};
            row.mask = LVIF_TEXT;
            row.iItem = static_cast<int>(entry - g_dialogModels);
            row.pszText = const_cast<char*>(ModelName(entry->modelId));
            entry->row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)));
        }
        g_firstTick = true;
        SetTimer(dialog, kTimer, 100, nullptr);
        return TRUE;
    }
    case WM_TIMER:
        for (const DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry) {
            if (g_firstTick)
                WriteCell(list, entry->row, 1, DriverStatusText(entry->modelId));
            WriteCell(list, entry->row, 2, DeviceStatusText(entry->modelId));
        }
        if (g_firstTick) {
            g_firstTick = false;
            SetTimer(dialog, kTimer, 2000, nullptr);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            KillTimer(dialog, kTimer);
            EndDialog(dialog, 0);
        }
        return TRUE;
    }
    return FALSE;
}

// ---- The watcher ----------------------------------------------------------------------------

struct Watch {
    DWORD dialogThread = 0;
    double longestMs = 0;
    double filledMs = -1;   // from up until every status cell held a final answer
    long messages = 0;
    bool timedOut = false;
};

BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM found)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Sends `message` to `window` and waits for the answer, noting how long it took.
LRESULT TimedSend(Watch* watch, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    const double start = NowMs();
    const bool answered = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kSendLimitMs, &result) != 0;
    const double took = NowMs() - start;
    watch->timedOut |= !answered;
    watch->messages += 1;
    if (took > watch->longestMs)
        watch->longestMs = took;
    return answered ? static_cast<LRESULT>(result) : 0;
}

// True when every row's driver and device cells hold a final answer. The list view answers on
// the dialog's thread too, so these reads count as answers as well.
bool AllStatusesFinal(Watch* watch, HWND list)
{
    const LRESULT rows = TimedSend(watch, list, LVM_GETITEMCOUNT, 0, 0);
    if (rows <= 0)
        return false;
    for (int row = 0; row < rows; ++row) {
        for (int column = 1; column <= 2; ++column) {
            char text[64] = "";
            LVITEMA cell = {};
            cell.iSubItem = column;
            cell.pszText = text;
            cell.cchTextMax = sizeof text;
            TimedSend(watch, list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
            if (text[0] == '\0' || strcmp(text, kChecking) == 0)
                return false;
        }
    }
    return true;
}

DWORD WINAPI WatchDialog(void* parameter)
{
    Watch* watch = static_cast<Watch*>(parameter);
    HWND dialog = nullptr;
    const double start = NowMs();
    EnumThreadWindows(watch->dialogThread, FindVisibleDialog, reinterpret_cast<LPARAM>(&dialog));
    while (!dialog) {
        if (NowMs() - start > kFillLimitMs)
            return 1;   // the dialog never showed: the main thread reports the failure
        Sleep(1);
        EnumThreadWindows(watch->dialogThread, FindVisibleDialog, reinterpret_cast<LPARAM>(&dialog));
    }
    HWND list = GetDlgItem(dialog, IDC_MANAGE_DRIVERS_LIST);
    const double up = NowMs();
    for (;;) {
        TimedSend(watch, dialog, WM_NULL, 0, 0);
        const double now = NowMs();
        if (watch->filledMs < 0) {
            if (AllStatusesFinal(watch, list))
                watch->filledMs = NowMs() - up;
            else if (now - up > kFillLimitMs)
                break;
        } else if (now - up >= watch->filledMs + kAfterFilledMs) {
            break;
        }
        Sleep(kPeriodMs);
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool before = argc > 1 && strcmp(argv[1], "before") == 0;
    if (argc != 2 || (!before && strcmp(argv[1], "dialog") != 0)) {
        fprintf(stderr, "usage: managedialog_bench dialog|before\n");
        return 2;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    g_isAdministrator = true;
    Watch watch;
    watch.dialogThread = GetCurrentThreadId();
    HANDLE watcher = CreateThread(nullptr, 0, WatchDialog, &watch, 0, nullptr);
    if (!watcher)
        return 1;
    try {
        if (before) {
            INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
            InitCommonControlsEx(&controls);
            ShowModalDialog(IDD_MANAGE_DRIVERS, nullptr, GuardedDialogProc<StatusesOnDialogThread>, 0);
        } else {
            ShowManageDriversDialog();
        }
    } catch (...) {
        fprintf(stderr, "the dialog failed\n");
        return 1;
    }
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    printf("longest-answer-ms %.1f\nfilled-ms %.1f\nmessages %ld\n", watch.longestMs, watch.filledMs,
           watch.messages);
    if (watch.timedOut)
        fprintf(stderr, "a message went unanswered for %u ms\n", kSendLimitMs);
    if (watch.filledMs < 0)
        fprintf(stderr, "the status cells were not all filled\n");
    return watch.filledMs < 0 || watch.timedOut ? 1 : 0;
}
