// DeleteFolderTree and the path helpers: a depth-first walk with FindFirstFile that decides
// from each entry's own attributes whether it is a link, so that no link is ever entered.
#include "folder_tree.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "scoped_handles.h"

namespace {

// The attributes SetFileAttributes accepts; the others (directory, reparse point, ...) are
// reported by a search but cannot be set.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN
    | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY
    | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

DWORD SettableAttributes(DWORD attributes)
{
    const DWORD settable = attributes & kSettableAttributes;
    return settable ? settable : FILE_ATTRIBUTE_NORMAL;
}

bool IsDotName(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Runs `remove` (DeleteFile or RemoveDirectory) on `path`, clearing the read-only attribute
// first when `attributes` has it (Windows refuses to delete a read-only file or folder); the
// attributes are put back when the entry stays. The last error is `remove`'s.
bool RemoveClearingReadOnly(const char* path, DWORD attributes, BOOL (WINAPI *remove)(LPCSTR))
{
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetFileAttributesA(path, SettableAttributes(attributes & ~FILE_ATTRIBUTE_READONLY)))
        return false;
    if (remove(path))
        return true;
    if (readOnly) {
        const DWORD error = GetLastError();
        SetFileAttributesA(path, SettableAttributes(attributes));
        SetLastError(error);
    }
    return false;
}

bool DeleteContents(const char* folder);

// Removes one entry found in a folder, judged by the attributes the search reported.
bool DeleteEntry(const char* path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A junction, symbolic link or other reparse point: remove the entry itself, never
        // what it points to (RemoveDirectory and DeleteFile act on the link on Windows).
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return RemoveDirectoryA(path) != FALSE;
        return DeleteFileA(path) != FALSE;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return DeleteContents(path) && RemoveClearingReadOnly(path, attributes, RemoveDirectoryA);
    return DeleteFileEvenReadOnly(path, attributes);
}

// Deletes everything inside `folder`; false at the first entry that stays.
bool DeleteContents(const char* folder)
{
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, folder, "*"))
        return false;
    WIN32_FIND_DATAA found;
    ScopedFind search(FindFirstFileA(pattern, &found));
    if (!search)
        return GetLastError() == ERROR_FILE_NOT_FOUND;  // no entries at all, not even "."
    do {
        if (IsDotName(found.cFileName))
            continue;
        char path[MAX_PATH];
        if (!JoinPath(path, folder, found.cFileName) || !DeleteEntry(path, found.dwFileAttributes))
            return false;
    } while (FindNextFileA(search.get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

} // namespace

bool JoinPath(char* path, const char* folder, const char* name)
{
    const size_t length = strlen(folder);
    const char* separator = (length > 0 && folder[length - 1] == '\\') ? "" : "\\";
    const int written = snprintf(path, MAX_PATH, "%s%s%s", folder, separator, name);
    if (written < 0 || written >= MAX_PATH) {
        path[0] = '\0';
        return false;
    }
    return true;
}

bool HasLinkAbove(const char* path)
{
    char partial[MAX_PATH];
    if (lstrlenA(path) >= MAX_PATH)
        return false;
    lstrcpyA(partial, path);
    // Start below the root ("C:\", "\\server\share\"), which is no link of its own.
    char* next = PathSkipRootA(partial);
    if (!next)
        next = partial;
    for (char* slash = strchr(next, '\\'); slash && slash[1]; slash = strchr(slash + 1, '\\')) {
        *slash = '\0';
        const DWORD attributes = GetFileAttributesA(partial);
        *slash = '\\';
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
    }
    return false;
}

bool DeleteFileEvenReadOnly(const char* path, DWORD attributes)
{
    return RemoveClearingReadOnly(path, attributes, DeleteFileA);
}

bool DeleteFolderTree(const char* folder)
{
    if (!folder || !*folder || lstrlenA(folder) >= MAX_PATH || PathIsRootA(folder))
        return false;
    if (HasLinkAbove(folder))
        return false;
    const DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveDirectoryA(folder) != FALSE;   // the link, not where it points
    return DeleteContents(folder) && RemoveClearingReadOnly(folder, attributes, RemoveDirectoryA);
}
