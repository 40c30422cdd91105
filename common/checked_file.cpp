// The checked file acts: opens that read kind, names and final path on the handle, the
// system and Windows folder paths, reads at an offset, writes that count short writes as a full
// disk, and renames, deletions and flushes through a handle.
#include "checked_file.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "folder_tree.h"
#include "run_folder.h"
#include "windows_error.h"

namespace {

// The attributes SetFileAttributes accepts; the others (directory, reparse point, ...) are
// reported by a search but cannot be set.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN
    | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY
    | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

// FileDispositionInfoEx and its flags (Windows 10 1709 and later); older headers lack them.
const FILE_INFO_BY_HANDLE_CLASS kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
// The disposition flags are passed as the DWORD buffer for kFileDispositionInfoEx in
// DeleteThroughHandle. Combined, they mark the name for deletion even when the file is read-only.
const DWORD kDispositionDelete = 0x1;
const DWORD kDispositionIgnoreReadOnly = 0x10;

// `length` is what GetSystemDirectoryA or GetSystemWindowsDirectoryA returned. Zero means the call
// failed. A value of MAX_PATH or more means the buffer was too small and `folder` holds no usable
// path. Either case, or a false JoinPath, gives an empty string.
std::string FolderFile(UINT length, const char* folder, const char* name)
{
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    char path[MAX_PATH];
    return JoinPath(path, folder, name) ? std::string(path) : std::string();
}

// The buffer is eight characters longer than MAX_PATH, the length of the "\\?\UNC\" prefix, so a
// path of up to MAX_PATH still fits with its prefix.
const DWORD kFinalPathSize = MAX_PATH + 8;

// Reads the final path of `handle` into `path` (kFinalPathSize bytes) without allocating and
// returns where its plain form starts: without "\\?\", and a share's "\\?\UNC\" turned into
// "\\"; null when it cannot be told.
const char* FinalPathInto(HANDLE handle, char* path)
{
    const DWORD length = GetFinalPathNameByHandleA(handle, path, kFinalPathSize, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Zero is a failure. A result at or above the buffer size is the size that would have been
    // needed, and then nothing usable was written.
    if (length == 0 || length >= kFinalPathSize)
        return nullptr;
    // The share form "\\?\UNC\host\share\f" keeps its tail. The 'C' at index 6 becomes a
    // backslash, and the string from index 6 reads "\\host\share\f".
    if (strncmp(path, "\\\\?\\UNC\\", 8) == 0) {
        path[6] = '\\';
        return path + 6;
    }
    if (strncmp(path, "\\\\?\\", 4) == 0)
        return path + 4;
    return path;
}

// The part of FILE_RENAME_INFORMATION that the native call takes.
struct NativeRenameInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

// The union makes the status slot pointer-wide, so the block has the size the native call writes
// into.
struct NativeIoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};

using SetInformationFileFn = LONG(WINAPI*)(HANDLE, NativeIoStatus*, void*, ULONG, int);
using StatusToErrorFn = ULONG(WINAPI*)(LONG);
// The information class passed as the last argument of NtSetInformationFile in RenameIntoFolder.
const int kFileRenameInformation = 10;

// Fail drops the handle so a failed entry holds nothing. A code of ERROR_SUCCESS is replaced with
// ERROR_FILE_INVALID so that `failure` still tests true.
void Fail(CheckedEntry& entry, const std::string& step, DWORD code, EntryRefusal refusal = EntryRefusal::None)
{
    entry.handle.Reset();
    entry.refusal = refusal;
    entry.failure.step = step;
    entry.failure.code = code == ERROR_SUCCESS ? ERROR_FILE_INVALID : code;
}

// Reads the kind, names and size of the open `entry` and checks them and its place.
void CheckOpened(const std::string& path, const FilePlace& place, EntryKind kind, CheckedEntry& entry)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    FILE_STANDARD_INFO standard;
    // Both queries need FILE_READ_ATTRIBUTES, which OpenChecked always adds to the access it asks
    // for.
    if (!GetFileInformationByHandleEx(entry.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)
        || !GetFileInformationByHandleEx(entry.handle.get(), FileStandardInfo, &standard, sizeof standard)) {
        Fail(entry, "Reading what " + path + " is", GetLastError());
        return;
    }
    entry.attributes = tag.FileAttributes;
    entry.links = standard.NumberOfLinks;
    entry.size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
    // An AsNamed entry has its attributes, link count and size filled in, but it is not checked
    // and its finalPath stays empty.
    if (place.rule == FilePlace::Rule::AsNamed)
        return;
    // This test only catches links because OpenChecked opens non-AsNamed entries with
    // FILE_FLAG_OPEN_REPARSE_POINT, so the handle is on the link itself and not on its target.
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Fail(entry, path + ": " + RefusalText(EntryRefusal::Link), ERROR_FILE_INVALID, EntryRefusal::Link);
        return;
    }
    const bool folder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder != (kind == EntryKind::Folder)) {
        Fail(entry, path + ": " + RefusalText(EntryRefusal::WrongKind), ERROR_FILE_INVALID, EntryRefusal::WrongKind);
        return;
    }
    // The link count is checked only for files. A folder passes this check whatever its
    // NumberOfLinks says.
    if (!folder && standard.NumberOfLinks > 1) {
        Fail(entry, path + ": " + RefusalText(EntryRefusal::SeveralNames), ERROR_FILE_INVALID,
             EntryRefusal::SeveralNames);
        return;
    }
    entry.finalPath = FinalPath(entry.handle.get());
    // The path as given is compared first: forming its long full form costs a search per folder.
    const bool placed = place.rule == FilePlace::Rule::Exactly
                            ? _stricmp(entry.finalPath.c_str(), path.c_str()) == 0
                                  || _stricmp(entry.finalPath.c_str(), LongFullPath(path.c_str()).c_str()) == 0
                            : IsInsideFolder(entry.finalPath, place.folder);
    // An unreadable final path is refused even where the comparison could have matched, as an
    // empty `path` would under Exactly.
    if (entry.finalPath.empty() || !placed)
        Fail(entry, path + ": " + RefusalText(EntryRefusal::Elsewhere), ERROR_FILE_INVALID, EntryRefusal::Elsewhere);
}

} // namespace

std::string FileFailure::Text() const
{
    return FailureText(step, code);
}

FilePlace FilePlace::AsNamed()
{
    FilePlace place;
    place.rule = Rule::AsNamed;
    return place;
}

// A default FilePlace already has the Exactly rule.
FilePlace FilePlace::Exactly()
{
    return FilePlace();
}

FilePlace FilePlace::InsideFolder(const std::string& folder)
{
    FilePlace place;
    place.rule = Rule::Inside;
    // The folder is stored in its long full form so that IsInsideFolder compares it with final
    // paths, which come in that form.
    place.folder = LongFullPath(folder.c_str());
    return place;
}

FilePlace FilePlace::InsideWindowsFolder()
{
    char windows[MAX_PATH];
    // A result of zero is a failure, and a result of the buffer size or more means the path did
    // not fit.
    const UINT length = GetSystemWindowsDirectoryA(windows, sizeof windows);
    // A folder that cannot be told holds nothing: every entry is then refused as elsewhere.
    FilePlace place = InsideFolder(length > 0 && length < sizeof windows ? windows : "");
    return place;
}

FilePlace FilePlace::InsideRunFolder()
{
    FilePlace place;
    place.rule = Rule::Inside;
    // Unlike InsideFolder, the run folder is stored as ActiveRunFolder returns it, without going
    // through LongFullPath.
    place.folder = ActiveRunFolder();
    return place;
}

const char* RefusalText(EntryRefusal refusal)
{
    switch (refusal) {
    case EntryRefusal::None:
        return "";
    case EntryRefusal::Link:
        return "it is a link";
    case EntryRefusal::SeveralNames:
        return "it has more than one name";
    case EntryRefusal::Elsewhere:
        return "it is not in the folder it was listed from";
    case EntryRefusal::WrongKind:
        return "it is not a file";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void OpenChecked(const std::string& path, const FilePlace& place, EntryKind kind, DWORD access, DWORD share,
                 DWORD flags, CheckedEntry& entry)
{
    // Every field is reset first, so nothing from an earlier use of `entry` carries over into this
    // result.
    entry = CheckedEntry();
    DWORD openFlags = flags;
    if (kind == EntryKind::Folder) {
        // CreateFileA opens a folder only with backup semantics. FILE_LIST_DIRECTORY lets the
        // handle list the folder.
        openFlags |= FILE_FLAG_BACKUP_SEMANTICS;
        access |= FILE_LIST_DIRECTORY;
    }
    // The link itself is opened, not its target, so CheckOpened can see and refuse it.
    if (place.rule != FilePlace::Rule::AsNamed)
        openFlags |= FILE_FLAG_OPEN_REPARSE_POINT;
    entry.handle.Reset(CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share, nullptr,
                                   OPEN_EXISTING, openFlags, nullptr));
    if (!entry.handle) {
        Fail(entry, "Opening " + path, GetLastError());
        return;
    }
    CheckOpened(path, place, kind, entry);
}

void CreateNewChecked(const std::string& path, DWORD access, DWORD share, DWORD flags, CheckedEntry& entry)
{
    entry = CheckedEntry();
    // DELETE is added so that a file made in the wrong place can be removed through this same
    // handle. CREATE_NEW fails if any entry already has the name.
    entry.handle.Reset(CreateFileA(path.c_str(), access | DELETE | FILE_READ_ATTRIBUTES, share, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (!entry.handle) {
        Fail(entry, "Creating " + path, GetLastError());
        return;
    }
    entry.finalPath = FinalPath(entry.handle.get());
    // For example, if "C:\Data" was turned into a link to "D:\Other", creating "C:\Data\x.log"
    // gives the final path "D:\Other\x.log". The names differ, so the file is deleted and refused.
    if (_stricmp(entry.finalPath.c_str(), LongFullPath(path.c_str()).c_str()) != 0) {
        // The deletion must come before Fail, because Fail releases the handle that the deletion
        // goes through.
        DeleteThroughHandle(entry.handle.get());
        Fail(entry, "Creating " + path + ": it was made elsewhere, through a link", ERROR_FILE_INVALID,
             EntryRefusal::Elsewhere);
    }
}

bool OpenFolderExactly(const char* folder, DWORD access, ScopedHandle& handle, PlainFailure& failure)
{
    failure = PlainFailure();
    // Every sharing mode is granted so that holding the folder open does not block others who use
    // it.
    handle.Reset(CreateFileA(folder, access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        failure.code = GetLastError();
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        failure.code = GetLastError();
    } else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        failure.refusal = EntryRefusal::Link;
    } else if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        failure.refusal = EntryRefusal::WrongKind;
    } else if (!HasFinalPath(handle.get(), folder)) {
        failure.refusal = EntryRefusal::Elsewhere;
    } else {
        return true;
    }
    // Only a refusal is given ERROR_FILE_INVALID. A failed query keeps the system's code that
    // GetLastError returned.
    if (failure.refusal != EntryRefusal::None)
        failure.code = ERROR_FILE_INVALID;
    handle.Reset();
    return false;
}

bool CreateNewExactly(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                      ScopedHandle& handle, PlainFailure& failure)
{
    failure = PlainFailure();
    handle.Reset(CreateFileA(path, access | DELETE | FILE_READ_ATTRIBUTES, share, security, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        failure.code = GetLastError();
        return false;
    }
    if (HasFinalPath(handle.get(), path))
        return true;
    // The misplaced file is deleted while the handle is still held, and only then released.
    DeleteThroughHandle(handle.get());
    handle.Reset();
    failure.code = ERROR_FILE_INVALID;
    failure.refusal = EntryRefusal::Elsewhere;
    return false;
}

std::string FinalPath(HANDLE handle)
{
    char path[kFinalPathSize];
    const char* plain = FinalPathInto(handle, path);
    if (!plain)
        return std::string();
    return std::string(plain);
}

// The result is built in a stack buffer and compared in place, so nothing is allocated.
bool HasFinalPath(HANDLE handle, const char* expected)
{
    char path[kFinalPathSize];
    const char* plain = FinalPathInto(handle, path);
    return plain && _stricmp(plain, expected) == 0;
}

bool HasFinalPath(HANDLE handle, const std::string& expected)
{
    return HasFinalPath(handle, expected.c_str());
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    // A path that is no longer than the folder cannot name anything inside it, and this also
    // covers a path equal to the folder.
    if (folder.empty() || path.size() <= folder.size())
        return false;
    // A root such as "C:\" already ends in a separator. Any other folder needs a backslash right
    // after its name.
    const bool rootFolder = folder.back() == '\\';
    const size_t nameStart = rootFolder ? folder.size() : folder.size() + 1;
    // With the folder "C:\Run", the path "C:\Run\a" has a backslash at index 6 and its size of 8
    // exceeds the name start of 7, so it is inside. "C:\Runner\a" has 'n' at index 6, and
    // "C:\Run\" has no name after the separator, so both are not inside.
    return _strnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 && (rootFolder || path[folder.size()] == '\\')
        && path.size() > nameStart;
}

std::string SystemFolderFile(const char* name)
{
    char folder[MAX_PATH];
    return FolderFile(GetSystemDirectoryA(folder, sizeof folder), folder, name);
}

std::string WindowsFolderFile(const char* name)
{
    char folder[MAX_PATH];
    return FolderFile(GetSystemWindowsDirectoryA(folder, sizeof folder), folder, name);
}

bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD count, DWORD& got)
{
    got = 0;
    // Each pass asks for what is still missing at the next offset, so a short read is followed by
    // another read.
    while (got < count) {
        OVERLAPPED at = {};
        const unsigned long long position = offset + got;
        // The 64-bit position is split into the low and high halves that OVERLAPPED holds. The
        // read then happens at that offset, whatever the file pointer is.
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD part = 0;
        if (!ReadFile(file, static_cast<char*>(buffer) + got, count - got, &part, &at)) {
            // Reading at or past the end of the file can fail with ERROR_HANDLE_EOF. That counts
            // as the end: with `count` 100 and only 60 bytes left, `got` is 60 and the result is
            // true.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return false;
        }
        // A read that returns no bytes also ends the loop, with success.
        if (part == 0)
            break;
        got += part;
    }
    return true;
}

bool WriteAll(HANDLE file, const void* data, DWORD count)
{
    DWORD written = 0;
    // WriteAll makes one call and does not retry the bytes left after a short write.
    if (!WriteFile(file, data, count, &written, nullptr))
        return false;
    if (written != count) {
        SetLastError(ERROR_DISK_FULL);   // a short write without a reason
        return false;
    }
    return true;
}

bool RenameThroughHandle(HANDLE handle, const char* newPath, Replace replace)
{
    // The name in the system's own form ("\??\C:\..."), which needs no conversion.
    const std::string target = std::string("\\??\\") + newPath;
    // The length counts the terminator. Zero means the conversion failed, and 1 means the name is
    // empty.
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target.c_str(), -1, nullptr, 0);
    if (length <= 1)
        return false;
    const size_t nameBytes = static_cast<size_t>(length - 1) * sizeof(WCHAR);
    // FILE_RENAME_INFO already holds one WCHAR. The extra WCHAR leaves room for the terminator,
    // which the conversion below writes.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(WCHAR));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace == Replace::Existing ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target.c_str(), -1, rename->FileName, length);
    return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

DWORD RenameIntoFolder(HANDLE file, HANDLE folder, const std::string& name, Replace replace)
{
    // SetFileInformationByHandle documents a root folder for FileRenameInfo, but some systems'
    // kernel32 drop it and look the bare name up in the current folder: the native call keeps it.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto setInformation = reinterpret_cast<SetInformationFileFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
    const auto statusToError = reinterpret_cast<StatusToErrorFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    if (!setInformation || !statusToError)
        return ERROR_PROC_NOT_FOUND;
    const int characters = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.c_str(), -1, nullptr, 0);
    if (characters <= 1)
        return ERROR_INVALID_NAME;
    const size_t nameBytes = static_cast<size_t>(characters - 1) * sizeof(WCHAR);
    // The one WCHAR already inside the struct gives room for the terminator that the conversion
    // writes after the name.
    std::vector<char> buffer(sizeof(NativeRenameInformation) + nameBytes);
    NativeRenameInformation* information = reinterpret_cast<NativeRenameInformation*>(buffer.data());
    information->replaceIfExists = replace == Replace::Existing ? TRUE : FALSE;
    // The name is looked up relative to this handle, not as a path from the current folder.
    information->rootDirectory = folder;
    information->fileNameLength = static_cast<ULONG>(nameBytes);
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, information->fileName, characters);
    NativeIoStatus io = {};
    const LONG status = setInformation(file, &io, information, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    // A negative NTSTATUS is a failure, converted to the matching Win32 code. Zero and positive
    // informational values count as success.
    return status >= 0 ? ERROR_SUCCESS : statusToError(status);
}

DWORD SettableAttributes(DWORD attributes)
{
    const DWORD settable = attributes & kSettableAttributes;
    // FileBasicInfo treats a zero attribute value as "leave unchanged", so NORMAL is needed to
    // clear every attribute. For example, a read-only folder has DIRECTORY|READONLY; without
    // READONLY nothing settable is left, so NORMAL is returned.
    return settable ? settable : FILE_ATTRIBUTE_NORMAL;
}

bool DeleteThroughHandle(HANDLE handle)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    const DWORD attributes = basic.FileAttributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The link check applies only to read-only files. A read-only folder goes the ordinary way of
    // clearing and then restoring its attributes.
    if (readOnly && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FILE_STANDARD_INFO standard;
        if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
            return false;
        if (standard.NumberOfLinks > 1) {
            // The attribute is the file's, shared by its other names: never cleared for one name.
            DWORD flags = kDispositionDelete | kDispositionIgnoreReadOnly;
            if (SetFileInformationByHandle(handle, kFileDispositionInfoEx, &flags, sizeof flags))
                return true;
            // Where the extended disposition is refused, as on systems that lack it, the call's
            // own error is replaced by ERROR_ACCESS_DENIED. The attribute is never cleared for a
            // file with several names.
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    FILE_BASIC_INFO change;
    ZeroMemory(&change, sizeof change);   // zero times: leave them as they are
    if (readOnly) {
        // The read-only attribute must be cleared first, because the plain disposition refuses a
        // read-only entry.
        change.FileAttributes = SettableAttributes(attributes & ~FILE_ATTRIBUTE_READONLY);
        if (!SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change))
            return false;
    }
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    // If the deletion failed, the original attributes are put back. The deletion's error is saved
    // and restored around that call, and the restore's own result is ignored.
    if (readOnly) {
        const DWORD error = GetLastError();
        change.FileAttributes = SettableAttributes(attributes);
        SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change);
        SetLastError(error);
    }
    return false;
}

bool FlushThroughHandle(HANDLE handle)
{
    return FlushFileBuffers(handle) != FALSE;
}
