// Removing the upload archive by moving it aside first. A file that another handle holds open
// with delete sharing can be renamed, but deleting it in place only marks it: its name stays
// taken until the last handle closes, and creating a file there fails meanwhile.
#include "archive_removal.h"

#include <windows.h>

#include <stdio.h>

namespace {

// Attempts at a free name before falling back to a plain delete.
const unsigned kMoveAttempts = 8;

bool NothingAt(const char* path)
{
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

} // namespace

bool RemoveArchiveFile(const char* path)
{
    if (NothingAt(path))
        return true;
    static LONG counter = 0;
    for (unsigned attempt = 0; attempt < kMoveAttempts; ++attempt) {
        char aside[MAX_PATH + 64];
        snprintf(aside, sizeof aside, "%s.%lu-%lu.removed", path, static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(InterlockedIncrement(&counter)));
        // Never over an existing file: the new name is ours alone.
        if (MoveFileExA(path, aside, 0)) {
            DeleteFileA(aside);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    DeleteFileA(path);
    return NothingAt(path);
}
