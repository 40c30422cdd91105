// Check This Computer benchmark.
//   checkup_bench dialog   shows the checkup dialog with the program's checks; a second thread
//                          sends it a message every 10 ms from the moment it is up until every
//                          row has its answer, noting the longest it took to answer, then closes
//                          it. Prints "last-answer-ms N" (from up to the last row's answer),
//                          "longest-answer-ms N" and "messages N".
//   checkup_bench reads    the same checks, the repairs' own reads, one after another on this
//                          thread. Prints "reads-ms N".
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "bench_timing.h"
#include "checkup_dialog.h"
#include "environment.h"
#include "grid.h"
#include "resource.h"

namespace {

const DWORD kPeriodMs = 10;
const double kAnswerLimitMs = 300000;   // the benchmark fails when the rows never all answer
const UINT kSendLimitMs = 120000;

struct Watch {
    DWORD dialogThread = 0;
    size_t rows = 0;
    double longestMs = 0;
    double lastAnswerMs = -1;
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

// True when every row's state cell holds an answer; the grid answers on the dialog's thread,
// so these reads count as answers too.
bool AllAnswered(Watch* watch, HWND grid)
{
    for (size_t row = 1; row <= watch->rows; ++row) {
        char text[GRID_TEXT_COPY_MAX + 1] = "";
        GridCellRef ref = { 2, static_cast<int>(row) };
        TimedSend(watch, grid, GRID_GET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(text));
        if (text[0] == '\0' || strcmp(text, "Checking...") == 0)
            return false;
    }
    return true;
}

DWORD WINAPI WatchDialog(void* parameter)
{
    Watch* watch = static_cast<Watch*>(parameter);
    HWND dialog = nullptr;
    const double start = NowMs();
    while (!dialog) {
        if (NowMs() - start > kAnswerLimitMs)
            return 1;
        EnumThreadWindows(watch->dialogThread, FindVisibleDialog, reinterpret_cast<LPARAM>(&dialog));
        if (!dialog)
            Sleep(1);
    }
    HWND grid = GetDlgItem(dialog, IDC_CHECKUP_GRID);
    const double up = NowMs();
    for (;;) {
        TimedSend(watch, dialog, WM_NULL, 0, 0);
        if (AllAnswered(watch, grid)) {
            watch->lastAnswerMs = NowMs() - up;
            break;
        }
        if (NowMs() - up > kAnswerLimitMs)
            break;
        Sleep(kPeriodMs);
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool reads = argc > 1 && strcmp(argv[1], "reads") == 0;
    if (argc != 2 || (!reads && strcmp(argv[1], "dialog") != 0)) {
        fprintf(stderr, "usage: checkup_bench dialog|reads\n");
        return 2;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    g_isAdministrator = true;
    InitializeEnvironment();
    const std::vector<CheckDefinition> checks = MachineChecks();
    if (reads) {
        const double start = NowMs();
        for (const CheckDefinition& check : checks) {
            try {
                check.run();
            } catch (...) {
                // A read that fails still took its time.
            }
        }
        printf("reads-ms %.1f\n", NowMs() - start);
        return 0;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterGridClass(g_hInstance);
    Watch watch;
    watch.dialogThread = GetCurrentThreadId();
    watch.rows = checks.size();
    HANDLE watcher = CreateThread(nullptr, 0, WatchDialog, &watch, 0, nullptr);
    if (!watcher)
        return 1;
    try {
        ShowCheckupDialog(nullptr, checks, nullptr);
    } catch (...) {
        fprintf(stderr, "the dialog failed\n");
        return 1;
    }
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    printf("last-answer-ms %.1f\nlongest-answer-ms %.1f\nmessages %ld\n", watch.lastAnswerMs, watch.longestMs,
           watch.messages);
    if (watch.timedOut)
        fprintf(stderr, "a message went unanswered for %u ms\n", kSendLimitMs);
    if (watch.lastAnswerMs < 0)
        fprintf(stderr, "the rows did not all answer\n");
    return watch.lastAnswerMs < 0 || watch.timedOut ? 1 : 0;
}
