// The listing through a folder's handle and the checked opens of its entries, shared by the
// walks that delete a tree and that reset the access lists below a folder.
#include "folder_walk.h"

#include <string.h>

#include "handle_deletion.h"

namespace {

bool IsDotName(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

} // namespace

bool ListThroughHandle(HANDLE folder, std::vector<FolderEntry>& entries, unsigned* unspelt)
{
    const UINT codePage = GetACP();
    // The no-best-fit check is refused for UTF-8, which spells every name anyway.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    if (unspelt)
        *unspelt = 0;
    // LONGLONG storage gives the 8-byte alignment that the FILE_ID_BOTH_DIR_INFO records need, in
    // a 64 KiB buffer.
    std::vector<LONGLONG> storage(64 * 1024 / sizeof(LONGLONG));   // aligned for the records
    BYTE* buffer = reinterpret_cast<BYTE*>(storage.data());
    const DWORD size = static_cast<DWORD>(storage.size() * sizeof(LONGLONG));
    // The first call uses the restart class, so the listing begins at the first entry even if the
    // handle was listed before. Later calls continue from where the last one stopped.
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, request, buffer, size)) {
        request = FileIdBothDirectoryInfo;
        for (DWORD offset = 0;;) {
            const FILE_ID_BOTH_DIR_INFO* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            // FileNameLength counts bytes and the name has no NUL: 10 bytes are 5 characters. The
            // length is passed explicitly, and the NUL is added at `written`.
            const int length = static_cast<int>(info->FileNameLength / sizeof(WCHAR));
            char name[MAX_PATH * 2];
            BOOL usedDefault = FALSE;
            // One byte is kept back for the NUL written after the name.
            const int written = WideCharToMultiByte(codePage, flags, info->FileName, length, name, sizeof name - 1,
                                                    nullptr, codePage == CP_UTF8 ? nullptr : &usedDefault);
            if (length <= 0 || written <= 0 || usedDefault) {
                if (unspelt)
                    ++*unspelt;
            } else {
                name[written] = '\0';
                if (!IsDotName(name))
                    entries.push_back({name, info->FileAttributes, info->FileId.QuadPart});
            }
            // A NextEntryOffset of 0 marks the last record in the buffer. Otherwise it is relative
            // to the current record, so it is added to the running offset.
            if (!info->NextEntryOffset)
                break;
            offset += info->NextEntryOffset;
        }
    }
    // The loop ends when a call fails. Only ERROR_NO_MORE_FILES means the end was reached; any
    // other error is a failed listing, though the entries already pushed stay in `entries`.
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// Compares the file index that the open handle reports with the FileId the listing gave; both are
// 64 bits.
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

HANDLE OpenEntryChecked(const char* path, DWORD foundAttributes, const std::string& expectedPath,
                        DWORD access, DWORD* attributes)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link as itself. FILE_FLAG_BACKUP_SEMANTICS is needed to
    // open a folder at all. Full sharing keeps other open handles from refusing the open.
    HANDLE entry = CreateFileA(path, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return nullptr;
    FILE_ATTRIBUTE_TAG_INFO tag;
    // Only the kind bits are compared, so a folder listed as a folder but now a link is rejected.
    if (GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)
        && (tag.FileAttributes & kEntryKind) == (foundAttributes & kEntryKind)
        && (expectedPath.empty() || HasFinalPath(entry, expectedPath))) {
        *attributes = tag.FileAttributes;
        return entry;
    }
    CloseHandle(entry);
    // Returns null, not INVALID_HANDLE_VALUE, and sets ERROR_FILE_INVALID to tell a changed entry
    // apart from a failed open.
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
}

HANDLE OpenListedEntry(const char* path, const FolderEntry& found, const std::string& expectedPath,
                       DWORD access, DWORD* attributes)
{
    HANDLE entry = OpenEntryChecked(path, found.attributes, expectedPath, access, attributes);
    // Catches an entry swapped for another of the same kind at the same path.
    if (entry && !IsFile(entry, found.fileId)) {
        CloseHandle(entry);
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    return entry;
}
