// CheckCrashReports: the client's crash dumps of the last week in its flight-data folder, the
// files the Send Files dialog offers as "Crash Reports". Only names and times are read.
#include "checks.h"

#include "scoped_handles.h"
#include "wellknown_paths.h"

CheckResult CountRecentCrashReports(const std::string& folder)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER cutoff;
    cutoff.LowPart = now.dwLowDateTime;
    cutoff.HighPart = now.dwHighDateTime;
    // Seven days is 604800 seconds, which is 6,048,000,000,000 ticks of 100 ns. Files written at
    // or after the cutoff are counted.
    cutoff.QuadPart -= 7ULL * 24 * 60 * 60 * 10000000ULL;   // 7 days in 100 ns units

    WIN32_FIND_DATAA found;
    ScopedFind search(FindFirstFileA((folder + "\\*.dmp").c_str(), &found));
    if (!search) {
        const DWORD error = GetLastError();
        // A missing folder, or no .dmp file in it, means no reports rather than a failed read.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return {CheckState::Ok, "No crash reports of the client in the last 7 days."};
        return CouldNotCheck("The flight-data folder '" + folder + "' could not be read", error);
    }
    unsigned count = 0;
    do {
        // Names ending in .dmp that are folders are skipped. The continue still runs the loop's
        // FindNextFileA condition.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        ULARGE_INTEGER written;
        written.LowPart = found.ftLastWriteTime.dwLowDateTime;
        written.HighPart = found.ftLastWriteTime.dwHighDateTime;
        if (written.QuadPart >= cutoff.QuadPart)
            ++count;
    } while (FindNextFileA(search.get(), &found));
    const DWORD error = GetLastError();
    // The loop ends when FindNextFileA fails. Only ERROR_NO_MORE_FILES means the listing finished,
    // so any other code leaves the count unreliable.
    if (error != ERROR_NO_MORE_FILES)
        return CouldNotCheck("The flight-data folder '" + folder + "' could not be read", error);
    if (count == 0)
        return {CheckState::Ok, "No crash reports of the client in the last 7 days."};
    // One report gets its own singular wording. Two or more are written with the number.
    if (count == 1)
        return {CheckState::Ok, "1 crash report of the client in the last 7 days."};
    return {CheckState::Ok, std::to_string(count) + " crash reports of the client in the last 7 days."};
}

CheckResult CheckCrashReports()
{
    char folder[MAX_PATH];
    GetWellKnownPath(PATH_FDR_DIR, folder, sizeof folder);
    return CountRecentCrashReports(folder);
}
