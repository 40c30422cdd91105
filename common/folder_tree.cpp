// DeleteFolderTree and the path helpers: a depth-first walk that lists each folder through its
// own handle and opens every entry (a link as itself), checks it on its handle and deletes it
// through that handle, so that no link is ever entered, not even one swapped in meanwhile.
#include "folder_tree.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "folder_walk.h"
#include "handle_deletion.h"
#include "scoped_handles.h"

namespace {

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

// How far a deletion got: everything gone; everything gone but entries whose names the ANSI
// code page cannot spell (they stay, with the folders holding them, and the walk goes on past
// them); or stopped at an entry that could not be removed.
enum class Deleted { All, LeftUnspelt, Stopped };

Deleted DeleteContents(HANDLE folder, const char* path, const std::string& finalPath);

// What a deletion asks of each entry's handle (with listing for a folder).
const DWORD kDeletionAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// Removes one entry that the listing of its folder found: opened by its path, it must be what
// the listing said, lie where it was found, and be the very file listed (its identity), so
// that a folder swapped for a link meanwhile leads nowhere else; then it is deleted through
// that handle. A folder's contents go first; a link is never entered.
Deleted DeleteEntry(const char* path, const std::string& expectedPath, const FolderEntry& found)
{
    DWORD attributes = 0;
    ScopedHandle entry(
        OpenListedEntry(path, found, expectedPath, kDeletionAccess | ListingFor(found.attributes), &attributes));
    if (!entry)
        return Deleted::Stopped;
    if (IsPlainFolder(attributes)) {
        const Deleted contents = DeleteContents(entry.get(), path, expectedPath);
        if (contents != Deleted::All)
            return contents;
    }
    return DeleteThroughHandle(entry.get()) ? Deleted::All : Deleted::Stopped;
}

// Deletes everything inside the folder open as `folder` (found at `path`, final path
// `finalPath`); stops at the first entry that stays for another reason than an unspellable name.
Deleted DeleteContents(HANDLE folder, const char* path, const std::string& finalPath)
{
    std::vector<FolderEntry> entries;
    unsigned unspelt = 0;
    if (!ListThroughHandle(folder, entries, &unspelt))
        return Deleted::Stopped;
    Deleted result = Deleted::All;
    if (unspelt > 0) {
        // An entry the code page cannot name cannot be opened as itself: it stays, with the
        // folders that hold it, and the deletion says it did not delete the tree.
        char text[MAX_PATH + 96];
        snprintf(text, sizeof text, "FolderTree: Cannot name %u entries of %s in the code page; they stay\n", unspelt,
                 finalPath.c_str());
        OutputDebugStringA(text);
        result = Deleted::LeftUnspelt;
    }
    for (const FolderEntry& found : entries) {
        char entryPath[MAX_PATH];
        if (!JoinPath(entryPath, path, found.name.c_str()))
            return Deleted::Stopped;
        const Deleted entry = DeleteEntry(entryPath, finalPath + "\\" + found.name, found);
        if (entry == Deleted::Stopped)
            return Deleted::Stopped;
        if (entry == Deleted::LeftUnspelt)
            result = Deleted::LeftUnspelt;
    }
    return result;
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

std::string LongFullPath(const char* path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return path;
    char longForm[MAX_PATH];
    const DWORD longLength = GetLongPathNameA(full, longForm, sizeof longForm);
    std::string result = (longLength > 0 && longLength < sizeof longForm) ? longForm : full;
    while (result.size() > 1 && result.back() == '\\' && !PathIsRootA(result.c_str()))
        result.pop_back();
    return result;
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
    ScopedHandle top(OpenEntryChecked(folder, found, std::string(), kDeletionAccess | ListingFor(found), &attributes));
    if (!top)
        return false;
    // A folder above may have become a link since it was checked: the handle is then on
    // whatever the link reaches, which its final path tells.
    const std::string finalFolder = LongFullPath(folder);
    if (!HasFinalPath(top.get(), finalFolder))
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return DeleteThroughHandle(top.get());   // the link, not where it points
    return DeleteContents(top.get(), folder, finalFolder) == Deleted::All && DeleteThroughHandle(top.get());
}
