// Packing benchmark: packs the files listed in LIST (one Windows path a line) into ARCHIVE with
// CreateUploadArchive, dialog and all, RUNS times, and prints one line per run: the seconds the
// packing took, its result and the process's peak working set.
//   tar_bench LIST ARCHIVE [RUNS]
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32 (K32GetProcessMemoryInfo)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_dialog.h"
#include "bench_clock.h"
#include "bench_list.h"
#include "environment.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: tar_bench LIST ARCHIVE [RUNS]\n");
        return 2;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    const std::vector<std::string> sources = ReadPathList(argv[1]);
    const int runs = argc > 3 ? atoi(argv[3]) : 1;
    for (int run = 0; run < runs; ++run) {
        const double start = NowSeconds();
        const ArchiveResult result = CreateUploadArchive(argv[2], sources);
        const double seconds = NowSeconds() - start;
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
        printf("run %d: %.3f s, status %d, %u files, %llu bytes, peak working set %.1f MB\n", run + 1, seconds,
               static_cast<int>(result.status), result.packedFiles, result.archiveSize,
               static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
        fflush(stdout);
        if (result.status != ArchiveStatus::Created)
            return 1;
    }
    return 0;
}
