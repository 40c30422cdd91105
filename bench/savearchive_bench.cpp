// Save to File benchmark: packs the files listed in LIST (one Windows path a line) into the
// archive file ARCHIVE with its SHA-256 computed as it is written, behind the packing dialog,
// then gives it its name with the checksum file beside it, as Save to File does; RUNS times.
// Prints one line per run: the seconds it took, the status, the size and the digest.
//   savearchive_bench LIST ARCHIVE [RUNS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_dialog.h"
#include "archive_saving.h"
#include "bench_clock.h"
#include "bench_list.h"
#include "environment.h"
#include "sha256.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: savearchive_bench LIST ARCHIVE [RUNS]\n");
        return 2;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    const std::vector<std::string> sources = ReadPathList(argv[1]);
    const int runs = argc > 3 ? atoi(argv[3]) : 1;
    for (int run = 0; run < runs; ++run) {
        const double start = NowSeconds();
        SavedArchive saved(argv[2]);
        if (!saved.Create()) {
            printf("run %d: could not create, error %lu\n", run + 1, saved.error());
            return 1;
        }
        Sha256 digest;
        const ArchiveResult result = PackIntoFile(saved.file(), sources, &digest);
        const std::string hex = digest.HexDigest();
        const bool committed = result.status == ArchiveStatus::Created && saved.Commit(hex);
        const double seconds = NowSeconds() - start;
        printf("run %d: %.3f s, status %d, %llu bytes, sha256 %s%s\n", run + 1, seconds, static_cast<int>(result.status),
               result.archiveSize, hex.c_str(), committed ? "" : ", not saved");
        fflush(stdout);
        if (!committed)
            return 1;
    }
    return 0;
}
