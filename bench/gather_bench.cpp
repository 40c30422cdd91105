// The gathering steps the benchmarks time, one step per run of this program. It prints
// "elapsed-ms N", the time of the step alone (without Wine's process start-up):
//   gather_bench md5 FILE               FileMd5Hex of FILE (also printed)
//   gather_bench dirreport FOLDER OUT   the driver-file report's <dir> element of FOLDER\*.*
//   gather_bench regexport KEY OUT      a registry dump of HKEY_LOCAL_MACHINE\KEY
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "md5.h"
#include "output_file.h"
#include "registry_export.h"
#include "xml_reports.h"

namespace {

double NowMs()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool RunStep(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "md5") == 0) {
        char hex[33] = "";
        if (!FileMd5Hex(argv[2], hex))
            return false;
        printf("%s\n", hex);
        return true;
    }
    if (argc == 4 && strcmp(argv[1], "dirreport") == 0) {
        OutputFile file(argv[3]);
        const bool scanned = ScanDirectory(file, (std::string(argv[2]) + "\\*.*").c_str(), true);
        return file.Close() && scanned;
    }
    if (argc == 4 && strcmp(argv[1], "regexport") == 0) {
        const char* keys[] = {argv[2], nullptr};
        return ExportRegistryKeysToFile(HKEY_LOCAL_MACHINE, argv[3], keys);
    }
    fprintf(stderr, "usage: gather_bench md5 FILE | dirreport FOLDER OUT | regexport KEY OUT\n");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const double start = NowMs();
    if (!RunStep(argc, argv))
        return 1;
    printf("elapsed-ms %.0f\n", NowMs() - start);
    return 0;
}
