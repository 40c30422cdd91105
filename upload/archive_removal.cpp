// Removing the upload archive by moving it aside first, through a handle opened on the file
// itself. A file that another handle holds open with delete sharing can be renamed, but
// deleting it in place only marks it: its name stays taken until the last handle closes, and
// creating a file there fails meanwhile.
#include "archive_removal.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "handle_deletion.h"
#include "scoped_handles.h"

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
    // A folder of that name is no archive.
    ScopedHandle archive(OpenFileForDeletion(path));
    if (!archive) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    static LONG counter = 0;
    for (unsigned attempt = 0; attempt < kMoveAttempts; ++attempt) {
        char aside[MAX_PATH + 64];
        snprintf(aside, sizeof aside, "%s.%lu-%lu.removed", path, static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(InterlockedIncrement(&counter)));
        // Never over an existing file: the new name is ours alone.
        if (RenameThroughHandle(archive.get(), aside, Replace::Never))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    // Renamed or not, the file the handle is on goes; a link goes as a link.
    DeleteThroughHandle(archive.get());
    archive.Reset();
    return NothingAt(path);
}

namespace {

// Whether `name` is "<base>.<anything>.removed".
bool IsSetAsideName(const char* name, const char* base)
{
    const size_t baseLength = strlen(base);
    const size_t length = strlen(name);
    const char suffix[] = ".removed";
    const size_t suffixLength = sizeof suffix - 1;
    return length > baseLength + 1 + suffixLength && _strnicmp(name, base, baseLength) == 0 && name[baseLength] == '.'
        && _stricmp(name + length - suffixLength, suffix) == 0;
}

} // namespace

void RemoveArchivesSetAside(const char* path)
{
    const std::string archive = path;
    const size_t separator = archive.find_last_of("\\/");
    if (separator == std::string::npos)
        return;
    const std::string folder = archive.substr(0, separator + 1);
    const std::string base = archive.substr(separator + 1);
    WIN32_FIND_DATAA found;
    ScopedFind find(FindFirstFileA((archive + ".*.removed").c_str(), &found));
    if (find.get() == INVALID_HANDLE_VALUE)
        return;
    do {
        // The search also matches short names: the whole name must have the form.
        if (!IsSetAsideName(found.cFileName, base.c_str()))
            continue;
        ScopedHandle entry(OpenForDeletion((folder + found.cFileName).c_str(), false));
        BY_HANDLE_FILE_INFORMATION information;
        if (!entry || !GetFileInformationByHandle(entry.get(), &information)
            || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        DeleteThroughHandle(entry.get());
    } while (FindNextFileA(find.get(), &found));
}
