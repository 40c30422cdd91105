// Stand-in for an outside program (calibration tool, remote support, management console,
// driver installer, registration tool). It appends its command line and working folder to
// "<its own path>.log", one line each, and exits with the number in "<its own path>.exitcode"
// (0 without one; decimal, or hexadecimal with 0x, so that every bit of a 32-bit code can be
// chosen). The show command it was started with goes to "<its own path>.show", one line per
// run. Optional behaviours, each switched on by a file beside it:
// - "<path>.sleep" holds milliseconds to wait after logging, before exiting;
// - "<path>.broadcast" makes it send the registered message "SupportalStandInBroadcast" to
//   every top-level window (waiting at most 5 s for each), as installers broadcast changes.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// The first word of the file `path`, or `fallback` when it is missing or empty.
unsigned long ReadNumber(const char* path, unsigned long fallback)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return fallback;
    char text[64] = "";
    const bool read = fscanf(file, "%63s", text) == 1;
    fclose(file);
    return read ? strtoul(text, nullptr, 0) : fallback;
}

bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);

    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);

    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s.log", self);
    if (FILE* log = fopen(path, "ab")) {
        fprintf(log, "%s\n%s\n", GetCommandLineA(), folder);
        fclose(log);
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    snprintf(path, sizeof path, "%s.show", self);
    if (FILE* show = fopen(path, "ab")) {
        fprintf(show, "%d\n", (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1);
        fclose(show);
    }

    snprintf(path, sizeof path, "%s.broadcast", self);
    if (Exists(path)) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(HWND_BROADCAST, RegisterWindowMessageA("SupportalStandInBroadcast"), 0, 0,
                            SMTO_NORMAL, 5000, &answer);
    }

    snprintf(path, sizeof path, "%s.sleep", self);
    const unsigned long sleepMs = ReadNumber(path, 0);
    if (sleepMs)
        Sleep(sleepMs);

    snprintf(path, sizeof path, "%s.exitcode", self);
    return static_cast<int>(ReadNumber(path, 0));
}
