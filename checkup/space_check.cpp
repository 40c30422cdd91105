// CheckFreeSpace: what a collection run would write (the files the catalogue offers, gathered
// and then packed into an archive) against the free space of the volumes it writes on.
#include "checks.h"

#include <stdio.h>

#include "file_catalogue.h"
#include "wellknown_paths.h"

namespace {

std::string Megabytes(unsigned long long bytes)
{
    char text[64];
    snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// The free bytes for this user on the volume of `folder`, or of the nearest folder above it
// that exists (the work folder is the client's, which may not have made it yet).
bool FreeBytes(std::string folder, unsigned long long* free, unsigned long long* total, DWORD* error)
{
    for (;;) {
        ULARGE_INTEGER available, size;
        if (GetDiskFreeSpaceExA(folder.c_str(), &available, &size, nullptr)) {
            *free = available.QuadPart;
            *total = size.QuadPart;
            return true;
        }
        *error = GetLastError();
        const size_t slash = folder.find_last_of('\\');
        if ((*error != ERROR_PATH_NOT_FOUND && *error != ERROR_FILE_NOT_FOUND) || slash == std::string::npos
            || slash < 3)
            return false;
        folder.resize(slash);
    }
}

} // namespace

unsigned long long CollectionRunNeeds()
{
    // The catalogue is rebuilt by every collection run, so building it here changes nothing a
    // run relies on.
    BuildFileCatalogue();
    unsigned long long files = 0;
    unsigned long long archive = 1024;   // the tar end: two empty blocks
    for (const CatalogueEntry& entry : g_fileCatalogue) {
        files += entry.size;
        archive += 512 + (entry.size + 511) / 512 * 512;   // header block, then the data in blocks
    }
    return files + archive;
}

CheckResult JudgeFreeSpace(const std::vector<std::string>& folders, unsigned long long needed)
{
    std::vector<std::string> short_;
    std::vector<std::string> seen;
    std::string smallest;
    unsigned long long smallestFree = ~0ULL;
    for (const std::string& folder : folders) {
        unsigned long long free = 0, total = 0;
        DWORD error = ERROR_SUCCESS;
        if (!FreeBytes(folder, &free, &total, &error))
            return CouldNotCheck("The free space of '" + folder + "' could not be read", error);
        if (free < smallestFree) {
            smallestFree = free;
            smallest = folder;
        }
        if (free < needed)
            short_.push_back(folder + " has " + Megabytes(free) + " free");
    }
    if (!short_.empty()) {
        std::string finding;
        for (size_t i = 0; i < short_.size(); ++i)
            finding += (i ? "; " : "") + short_[i];
        return {CheckState::TooLittleSpace, finding + ", a collection run needs " + Megabytes(needed) + "."};
    }
    return {CheckState::Ok, "A collection run needs " + Megabytes(needed) + "; the least free is " + Megabytes(smallestFree)
                                + " (" + smallest + ")."};
}

CheckResult CheckFreeSpace()
{
    char work[MAX_PATH];
    GetWellKnownPath(PATH_WORK_FOLDER, work, sizeof work);
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows)
        return CouldNotCheck("The Windows folder could not be found", GetLastError());
    return JudgeFreeSpace({work, std::string(windows) + "\\Temp"}, CollectionRunNeeds());
}
