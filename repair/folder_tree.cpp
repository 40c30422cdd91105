// DeleteFolderTree and the path helpers: a depth-first walk that lists each folder through its
// own handle and opens every entry (a link as itself), checks it on its handle and deletes it
// through that handle, so that no link is ever entered, not even one swapped in meanwhile.
#include "folder_tree.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "handle_deletion.h"
#include "scoped_handles.h"

namespace {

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

// One entry of a folder as the listing through the folder's handle reports it.
struct FolderEntry {
    std::string name;
    DWORD attributes;
    LONGLONG fileId;
};

// The entries of the folder open as `folder` ("." and ".." left out), read through its handle,
// so that they are those of that very folder wherever its name now leads. Names are converted
// to the ANSI code page; one that cannot be spelt there opens nothing, or another file that
// the identity check then refuses.
bool ListThroughHandle(HANDLE folder, std::vector<FolderEntry>& entries)
{
    std::vector<LONGLONG> storage(64 * 1024 / sizeof(LONGLONG));   // aligned for the records
    BYTE* buffer = reinterpret_cast<BYTE*>(storage.data());
    const DWORD size = static_cast<DWORD>(storage.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, request, buffer, size)) {
        request = FileIdBothDirectoryInfo;
        for (DWORD offset = 0;;) {
            const FILE_ID_BOTH_DIR_INFO* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            const int length = static_cast<int>(info->FileNameLength / sizeof(WCHAR));
            char name[MAX_PATH];
            const int written = WideCharToMultiByte(CP_ACP, 0, info->FileName, length, name,
                                                    sizeof name - 1, nullptr, nullptr);
            if (length > 0 && written <= 0)
                return false;
            name[written] = '\0';
            if (!IsDotName(name))
                entries.push_back({name, info->FileAttributes, info->FileId.QuadPart});
            if (!info->NextEntryOffset)
                break;
            offset += info->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// Whether `handle` is open on the file with the identity `fileId`.
bool IsFile(HANDLE handle, LONGLONG fileId)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    ULARGE_INTEGER index;
    index.HighPart = information.nFileIndexHigh;
    index.LowPart = information.nFileIndexLow;
    return static_cast<LONGLONG>(index.QuadPart) == fileId;
}

bool DeleteContents(HANDLE folder, const char* path, const std::string& finalPath);

// Opens the entry at `path` as itself and checks on the handle that it is still what was
// found (`foundAttributes`: a file, a folder or a link) and, when `expectedPath` is given, that
// it still lies where it was found (its final path is its folder's and its name). Its
// attributes go to `attributes`. Null when it cannot be opened or is not what was found.
HANDLE OpenChecked(const char* path, DWORD foundAttributes, const std::string& expectedPath,
                   DWORD* attributes)
{
    const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    HANDLE entry = OpenForDeletion(path, (foundAttributes & kind) == FILE_ATTRIBUTE_DIRECTORY);
    if (entry == INVALID_HANDLE_VALUE)
        return nullptr;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)
        && (tag.FileAttributes & kind) == (foundAttributes & kind)
        && (expectedPath.empty() || _stricmp(FinalPath(entry).c_str(), expectedPath.c_str()) == 0)) {
        *attributes = tag.FileAttributes;
        return entry;
    }
    CloseHandle(entry);
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
}

// Removes one entry that the listing of its folder found: opened by its path, it must be what
// the listing said, lie where it was found, and be the very file listed (its identity), so
// that a folder swapped for a link meanwhile leads nowhere else; then it is deleted through
// that handle. A folder's contents go first; a link is never entered.
bool DeleteEntry(const char* path, const std::string& expectedPath, const FolderEntry& found)
{
    DWORD attributes = 0;
    ScopedHandle entry(OpenChecked(path, found.attributes, expectedPath, &attributes));
    if (!entry)
        return false;
    if (!IsFile(entry.get(), found.fileId)) {
        SetLastError(ERROR_FILE_INVALID);
        return false;
    }
    const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((attributes & kind) == FILE_ATTRIBUTE_DIRECTORY && !DeleteContents(entry.get(), path, expectedPath))
        return false;
    return DeleteThroughHandle(entry.get());
}

// Deletes everything inside the folder open as `folder` (found at `path`, final path
// `finalPath`); false at the first entry that stays.
bool DeleteContents(HANDLE folder, const char* path, const std::string& finalPath)
{
    std::vector<FolderEntry> entries;
    if (!ListThroughHandle(folder, entries))
        return false;
    for (const FolderEntry& found : entries) {
        char entryPath[MAX_PATH];
        if (!JoinPath(entryPath, path, found.name.c_str())
            || !DeleteEntry(entryPath, finalPath + "\\" + found.name, found))
            return false;
    }
    return true;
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
    // The folder's own attributes stand for what a listing says of the entries below.
    const DWORD found = GetFileAttributesA(folder);
    if (found == INVALID_FILE_ATTRIBUTES || !(found & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    DWORD attributes = 0;
    ScopedHandle top(OpenChecked(folder, found, std::string(), &attributes));
    if (!top)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return DeleteThroughHandle(top.get());   // the link, not where it points
    const std::string finalFolder = FinalPath(top.get());
    return !finalFolder.empty() && DeleteContents(top.get(), folder, finalFolder)
           && DeleteThroughHandle(top.get());
}
