// System directory files of the scanner drivers.
#include "system_files.h"

#include "native_system.h"

#include <shlwapi.h>
#include <stdio.h>

#include "checked_file.h"
#include "debug_trace.h"
#include "scoped_handles.h"

bool SystemFilePath(const char* relative, char* path)
{
    const std::string full = SystemFolderFile(relative);
    // SystemFolderFile answers an empty string when it fails, and path is then left untouched.
    if (full.empty())
        return false;
    lstrcpynA(path, full.c_str(), MAX_PATH);
    return true;
}

RemovalList CollectExistingFile(RemovalList list, int modelId, const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // A missing or unreadable file, or a folder of that name, leaves the list unchanged.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return list;
    return AddFileRemoval(list, modelId, path);
}

RemovalList CollectSystemFile(RemovalList list, int modelId, const char* relative)
{
    char path[MAX_PATH];
    return NativeSystemPath(relative, path) ? CollectExistingFile(list, modelId, path) : list;
}

bool SystemDriverExists(const char* name)
{
    char relative[MAX_PATH];
    char path[MAX_PATH];
    // snprintf answers the length it would have written, so MAX_PATH or more means the path was
    // cut: a 255-character name gives 8 + 255 = 263 and false.
    if (snprintf(relative, sizeof relative, "Drivers\\%s", name) >= MAX_PATH
        || !NativeSystemPath(relative, path))
        return false;
    // Sharing read, write and delete lets the open succeed while others hold the file open with
    // those modes.
    ScopedHandle file(CreateFileA(path, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

bool CopyToSystemDrivers(const char* source)
{
    char relative[MAX_PATH];
    char target[MAX_PATH];
    // PathFindFileNameA drops the folders, so "C:\pkg\x.sys" targets "Drivers\x.sys".
    if (snprintf(relative, sizeof relative, "Drivers\\%s", PathFindFileNameA(source)) >= MAX_PATH
        || !NativeSystemPath(relative, target)) {
        // This is also set when NativeSystemPath fails, so the caller finds a last error on this
        // path too.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // FALSE lets the copy replace a file of the same name.
    if (!CopyFileA(source, target, FALSE)) {
        DebugTrace("CopyFile(%s, %s) failed: %lu\n", source, target, GetLastError());
        return false;
    }
    return true;
}

bool DeleteFromSystemDrivers(const char* relative)
{
    char driversRelative[MAX_PATH];
    char path[MAX_PATH];
    // Short-circuit evaluation means nothing is deleted unless both paths were built.
    return snprintf(driversRelative, sizeof driversRelative, "Drivers\\%s", relative) < MAX_PATH
           && NativeSystemPath(driversRelative, path) && DeleteFileA(path);
}
