// Stand-in for an outside program (calibration tool, remote support, management console,
// driver installer). It appends its command line and working folder to "<its own path>.log",
// one line each, and exits with the number in "<its own path>.exitcode" (0 without one).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);

    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);

    char logPath[MAX_PATH + 16];
    snprintf(logPath, sizeof logPath, "%s.log", self);
    if (FILE* log = fopen(logPath, "ab")) {
        fprintf(log, "%s\n%s\n", GetCommandLineA(), folder);
        fclose(log);
    }

    int exitCode = 0;
    char codePath[MAX_PATH + 16];
    snprintf(codePath, sizeof codePath, "%s.exitcode", self);
    if (FILE* code = fopen(codePath, "rb")) {
        if (fscanf(code, "%d", &exitCode) != 1)
            exitCode = 0;
        fclose(code);
    }
    return exitCode;
}
