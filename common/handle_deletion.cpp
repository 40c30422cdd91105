// The opens for deletion behind the deletions that must not be led elsewhere by a link.
#include "handle_deletion.h"

// Unlike OpenEntryChecked, a failure returns INVALID_HANDLE_VALUE. The flags are the same, so a
// link is opened itself and a folder can be opened.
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
    // The error is set after CloseHandle, which could otherwise change the last error.
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}
