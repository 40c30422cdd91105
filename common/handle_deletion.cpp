// The handle primitives behind the deletions that must not be led elsewhere by a link.
#include "handle_deletion.h"

#include <string.h>

#include <vector>

namespace {

// The attributes SetFileAttributes accepts; the others (directory, reparse point, ...) are
// reported by a search but cannot be set.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN
    | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY
    | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

} // namespace

DWORD SettableAttributes(DWORD attributes)
{
    const DWORD settable = attributes & kSettableAttributes;
    return settable ? settable : FILE_ATTRIBUTE_NORMAL;
}

HANDLE OpenForDeletion(const char* path, bool folder)
{
    const DWORD access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE
                         | (folder ? FILE_LIST_DIRECTORY : 0);
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE OpenFileForDeletion(const char* path)
{
    HANDLE entry = OpenForDeletion(path, false);
    if (entry == INVALID_HANDLE_VALUE)
        return entry;
    FILE_ATTRIBUTE_TAG_INFO tag;
    DWORD error = ERROR_SUCCESS;
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag))
        error = GetLastError();
    else if ((tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY)
        error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS)
        return entry;
    CloseHandle(entry);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

std::string FinalPath(HANDLE handle)
{
    char path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof path)
        return std::string();
    if (strncmp(path, "\\\\?\\UNC\\", 8) == 0)
        return std::string("\\\\") + (path + 8);
    if (strncmp(path, "\\\\?\\", 4) == 0)
        return path + 4;
    return path;
}

bool RenameThroughHandle(HANDLE handle, const char* newPath)
{
    // The name in the system's own form ("\??\C:\..."), which needs no conversion.
    const std::string target = std::string("\\??\\") + newPath;
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target.c_str(), -1, nullptr, 0);
    if (length <= 1)
        return false;
    const size_t nameBytes = static_cast<size_t>(length - 1) * sizeof(WCHAR);
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(WCHAR));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target.c_str(), -1, rename->FileName, length);
    return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

bool DeleteThroughHandle(HANDLE handle)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    const DWORD attributes = basic.FileAttributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    FILE_BASIC_INFO change;
    ZeroMemory(&change, sizeof change);   // zero times: leave them as they are
    if (readOnly) {
        change.FileAttributes = SettableAttributes(attributes & ~FILE_ATTRIBUTE_READONLY);
        if (!SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change))
            return false;
    }
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    if (readOnly) {
        const DWORD error = GetLastError();
        change.FileAttributes = SettableAttributes(attributes);
        SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change);
        SetLastError(error);
    }
    return false;
}
