// Start-up benchmark: starts two dialog programs in turn, times each from CreateProcess until its
// dialog is visible, then cancels the dialog. Prints median/min/max, file sizes, peak working sets
// and the ratios of program A to program B.   startup_bench EXE_A CAPTION_A EXE_B CAPTION_B [RUNS]
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32 (K32GetProcessMemoryInfo)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"

namespace {

const DWORD kShowTimeoutMs = 30000;
const DWORD kExitTimeoutMs = 10000;

struct Program {
    std::string path;
    std::string caption;
    std::string name;              // file name, for the table
    double fileKb = 0;
    std::vector<double> startMs;   // CreateProcess until the dialog is visible
    std::vector<double> peakKb;    // peak working set at that moment
};

// The visible top-level dialog of process `pid` with this caption, or null.
HWND FindDialog(const std::string& caption, DWORD pid)
{
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", caption.c_str()); w;
         w = FindWindowExA(nullptr, w, "#32770", caption.c_str())) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

// Starts the program once, waits for its dialog, cancels it and waits for the exit.
// Records the measurements when `record`; false (after a message) when anything went wrong.
bool RunOnce(Program& program, bool record)
{
    std::string commandLine = "\"" + program.path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    if (!CreateProcessA(program.path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", program.path.c_str(), GetLastError());
        return false;
    }
    CloseHandle(process.hThread);

    // Poll about every millisecond; the wait on the process doubles as the sleep.
    HWND dialog = nullptr;
    bool exited = false;
    while (!(dialog = FindDialog(program.caption, process.dwProcessId))) {
        if (WaitForSingleObject(process.hProcess, 1) != WAIT_TIMEOUT) {
            exited = true;
            break;
        }
        if (NowMs() - start > kShowTimeoutMs)
            break;
    }
    const double elapsed = NowMs() - start;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    const bool haveMemory = GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);

    bool ok = dialog != nullptr;
    if (!ok) {
        std::fprintf(stderr, "%s: no visible dialog \"%s\" (%s)\n", program.name.c_str(),
                     program.caption.c_str(), exited ? "the program ended" : "timed out");
    } else {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    if (WaitForSingleObject(process.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "%s: did not end, terminated\n", program.name.c_str());
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, kExitTimeoutMs);
        ok = false;
    } else if (ok) {
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        if (code != 0) {
            std::fprintf(stderr, "%s: ended with %lu\n", program.name.c_str(), code);
            ok = false;
        }
    }
    CloseHandle(process.hProcess);

    if (ok && record) {
        program.startMs.push_back(elapsed);
        program.peakKb.push_back(haveMemory ? memory.PeakWorkingSetSize / 1024.0 : 0);
    }
    return ok;
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

void PrintRow(const Program& p)
{
    std::printf("%-22s %9.0f KB %8.1f ms %8.1f ms %8.1f ms %10.0f KB\n", p.name.c_str(), p.fileKb,
                Median(p.startMs), *std::min_element(p.startMs.begin(), p.startMs.end()),
                *std::max_element(p.startMs.begin(), p.startMs.end()), Median(p.peakKb));
}

Program MakeProgram(const char* path, const char* caption)
{
    Program program;
    program.path = path;
    program.caption = caption;
    const size_t slash = program.path.find_last_of("\\/");
    program.name = slash == std::string::npos ? program.path : program.path.substr(slash + 1);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        program.fileKb = ((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 1024.0;
    return program;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: startup_bench EXE_A CAPTION_A EXE_B CAPTION_B [RUNS]\n");
        return 2;
    }
    const int runs = argc == 6 ? std::atoi(argv[5]) : 15;
    if (runs < 1) {
        std::fprintf(stderr, "RUNS must be at least 1\n");
        return 2;
    }
    Program a = MakeProgram(argv[1], argv[2]);
    Program b = MakeProgram(argv[3], argv[4]);

    // One unrecorded run each loads the files into the cache; then A and B alternate so that
    // any drift of the machine affects both alike.
    if (!RunOnce(a, false) || !RunOnce(b, false))
        return 1;
    for (int i = 0; i < runs; ++i) {
        if (!RunOnce(a, true) || !RunOnce(b, true))
            return 1;
    }

    std::printf("Start-up until the first dialog is visible: %d runs each, alternating, after one "
                "warm-up run each.\n\n", runs);
    std::printf("%-22s %12s %11s %11s %11s %13s\n", "program", "file size", "median", "min", "max",
                "peak WS (med)");
    PrintRow(a);
    PrintRow(b);
    std::printf("\nratio %s / %s: start-up (medians) %.2f, file size %.2f, peak working set %.2f\n",
                a.name.c_str(), b.name.c_str(), Ratio(Median(a.startMs), Median(b.startMs)),
                Ratio(a.fileKb, b.fileKb), Ratio(Median(a.peakKb), Median(b.peakKb)));
    // Now and then a run of either program takes some hundred milliseconds longer, and the
    // medians may then fall on different sides of such runs; the runs' own ratios (A over the B
    // started right after it) keep the slow ones apart and so move less from one call to the next.
    std::vector<double> paired;
    for (size_t i = 0; i < a.startMs.size() && i < b.startMs.size(); ++i)
        paired.push_back(Ratio(a.startMs[i], b.startMs[i]));
    std::printf("start-up, median of the runs' own ratios: %.2f\n", Median(paired));
    std::printf("startup ratio %.2f\n", Ratio(Median(a.startMs), Median(b.startMs)));
    return 0;
}
