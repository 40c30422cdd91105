// Upload benchmark: sends ARCHIVE to the server at URL through the upload dialog RUNS times and
// prints one line per run: the seconds from showing the dialog until it offers Close, and the
// outcome. A helper thread presses Close when the upload has finished.
//   upload_bench URL ARCHIVE [RUNS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_clock.h"
#include "environment.h"
#include "resource.h"
#include "upload_dialog.h"
#include "upload_settings.h"

namespace {

struct Watch {
    double finished = 0;   // when the dialog first offered Close
    char status[256] = "";
};

// Waits for the upload dialog of this process to offer Close, notes the time, presses it.
DWORD WINAPI PressCloseWhenDone(void* parameter)
{
    Watch* watch = static_cast<Watch*>(parameter);
    for (;;) {
        HWND dialog = FindWindowA("#32770", "Duvozo Zurorar Idirova - Upload Files");
        char text[32] = "";
        if (dialog && GetDlgItemTextA(dialog, IDCANCEL, text, sizeof text) && strcmp(text, "Close") == 0) {
            watch->finished = NowSeconds();
            GetDlgItemTextA(dialog, IDC_UPLOAD_STATUS, watch->status, sizeof watch->status);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        Sleep(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: upload_bench URL ARCHIVE [RUNS]\n");
        return 2;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    UploadContext context;
    strcpy(context.userName, "bench");
    strcpy(context.password, "bench");
    strcpy(context.locationCode, "1");
    lstrcpynA(context.serverUrl, argv[1], sizeof context.serverUrl);
    context.archivePath = argv[2];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!PrepareConnection(&context) || !GetFileAttributesExA(argv[2], GetFileExInfoStandard, &data)) {
        fprintf(stderr, "bad server or archive\n");
        return 2;
    }
    context.archiveSize = data.nFileSizeLow;
    const int runs = argc > 3 ? atoi(argv[3]) : 1;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        Watch watch;
        HANDLE helper = CreateThread(nullptr, 0, PressCloseWhenDone, &watch, 0, nullptr);
        const double start = NowSeconds();
        ShowUploadDialog(&context);
        WaitForSingleObject(helper, INFINITE);
        CloseHandle(helper);
        printf("run %d: %.3f s, %s\n", run + 1, watch.finished - start, watch.status);
        fflush(stdout);
        if (context.lastOutcome != UploadOutcome::Uploaded)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
