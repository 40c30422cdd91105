// Deletion of the removal list, with the access-list reset kept for objects that refuse.
#include "removal_delete.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "alter_acls.h"
#include "checked_file.h"
#include "debug_trace.h"
#include "handle_deletion.h"
#include "object_security.h"
#include "privileges.h"
#include "scoped_handles.h"

namespace {

// Whether what `handle` is open on lies inside the Windows folder, as its final path (into
// `finalPath`, empty when it cannot be told) says.
bool LiesInWindowsFolder(HANDLE handle, std::string& finalPath)
{
    finalPath = FinalPath(handle);
    return IsInsideFolder(finalPath, FilePlace::InsideWindowsFolder().folder);
}

// Deletes the file at `path` (already checked by name to lie inside the Windows folder)
// through a handle: opened as itself (a link is never followed), checked on the handle that
// what it is open on still lies inside the Windows folder, so that a link swapped in for the
// file or for a folder above it leads nowhere else, and deleted through that handle. A folder
// is refused as DeleteFile refuses it. Windows refuses to delete a read-only file whatever its
// access list grants, and resetting the list leaves the attribute: the attribute is cleared
// on the handle for the delete and put back when the file survives.
DWORD DeleteFileNow(const char* path)
{
    ScopedHandle file(OpenFileForDeletion(path));
    if (!file)
        return GetLastError();
    std::string finalPath;
    if (!LiesInWindowsFolder(file.get(), finalPath)) {
        DebugTrace("Refused to delete %s: it leads to %s, outside the Windows folder.\n", path,
                   finalPath.empty() ? "an unknown place" : finalPath.c_str());
        return ERROR_FILE_INVALID;
    }
    return DeleteThroughHandle(file.get()) ? ERROR_SUCCESS : GetLastError();
}

// Deletes HKEY_LOCAL_MACHINE\`keyPath` with its subkeys. A key of a registry view is deleted
// level by level with the view's flag on every open and delete (SHDeleteKey knows no views).
DWORD DeleteKeyNow(const char* keyPath, REGSAM view)
{
    if (!view)
        return static_cast<DWORD>(SHDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath));
    HKEY key = nullptr;
    DWORD error = static_cast<DWORD>(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | view, &key));
    if (error != ERROR_SUCCESS)
        return error;
    std::vector<std::string> children;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& child : children) {
        error = DeleteKeyNow((std::string(keyPath) + "\\" + child).c_str(), view);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return error;
    }
    // RegDeleteKeyEx is missing before Windows XP x64; without it there is no other view.
    typedef LONG (WINAPI *RegDeleteKeyExFn)(HKEY, LPCSTR, REGSAM, DWORD);
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    RegDeleteKeyExFn deleteKeyEx = advapi ? reinterpret_cast<RegDeleteKeyExFn>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExA"))) : nullptr;
    return static_cast<DWORD>(deleteKeyEx ? deleteKeyEx(HKEY_LOCAL_MACHINE, keyPath, view, 0)
                                          : RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath));
}

// What the deletion works on: a file (its path), or a key (its path below HKLM, the
// SetNamedSecurityInfo name "MACHINE\..." and its registry view).
struct DeletionTarget {
    const char* path;
    const char* securityName;
    SE_OBJECT_TYPE type;
    REGSAM view;
};

DWORD DeleteNow(const DeletionTarget& target)
{
    return target.type == SE_FILE_OBJECT ? DeleteFileNow(target.path) : DeleteKeyNow(target.path, target.view);
}

DWORD SaveSecurity(SavedSecurity& saved, const DeletionTarget& target)
{
    return target.view ? saved.SaveKeyInView(target.path, target.view)
                       : saved.Save(target.securityName, target.type);
}

bool ResetSecurity(const DeletionTarget& target)
{
    return target.view ? AlterKeyAclsInView(target.path, target.view) : AlterAcls(target.securityName, target.type);
}

// After a delete was refused: saves the security of the target, resets it with AlterAcls,
// deletes again and restores the security when the object survives. An object whose security
// cannot even be read (its list denies the administrator READ_CONTROL) is taken into the
// Administrators' ownership first, since an owner may always read and change the list; its
// old owner is then lost, the rest is restored. Returns the result of the last delete attempt.
DWORD DeleteWithPermissionsReset(const DeletionTarget& target)
{
    SavedSecurity saved;
    DWORD saveError = SaveSecurity(saved, target);
    if (saveError == ERROR_ACCESS_DENIED) {
        const DWORD ownerError = TakeOwnershipForAdministrators(target.path, target.securityName, target.type,
                                                                target.view);
        if (ownerError == ERROR_SUCCESS)
            saveError = SaveSecurity(saved, target);
        else
            DebugTrace("Cannot take ownership of %s, error code %lu.\n", target.securityName, ownerError);
    }
    if (saveError != ERROR_SUCCESS) {
        // Without a copy the old permissions could not be put back: leave them alone.
        DebugTrace("Cannot read the permissions of %s, error code %lu; they are left as they are.\n",
                   target.securityName, saveError);
        return ERROR_ACCESS_DENIED;
    }
    DWORD error = ERROR_ACCESS_DENIED;
    if (ResetSecurity(target))
        error = DeleteNow(target);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        const DWORD restoreError = saved.Restore();
        if (restoreError != ERROR_SUCCESS && restoreError != ERROR_FILE_NOT_FOUND)
            DebugTrace("Permissions of %s could not be restored, error code %lu.\n", target.securityName,
                       restoreError);
    }
    return error;
}

// Opens the file at `path` as itself (a link is never followed) for its security and checks on
// the handle that it is no folder and still lies inside the Windows folder. Null (traced) when
// it cannot be opened or leads elsewhere, with the error in `error`.
HANDLE OpenFileForSecurity(const char* path, DWORD* error)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        // They let an administrator open any file for its security (read it, change its list
        // and owner) whatever its list says.
        ScopedPrivileges privileges(RESET_PRIVILEGES);
        file = CreateFileA(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return nullptr;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    const bool known = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) != FALSE;
    std::string finalPath;
    if (!known || (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY
        || !LiesInWindowsFolder(file, finalPath)) {
        DebugTrace("Refused to reset the permissions of %s: it leads to %s.\n", path,
                   finalPath.empty() ? "an unknown place" : finalPath.c_str());
        CloseHandle(file);
        *error = ERROR_FILE_INVALID;
        return nullptr;
    }
    return file;
}

// The delete again, once the file open as `file` has its new list: opened for deletion as
// itself, it must be that very file (the same identity on the same volume), so that whatever
// the name leads to by now is not what goes.
DWORD DeleteSameFile(const char* path, HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION reset;
    if (!GetFileInformationByHandle(file, &reset))
        return GetLastError();
    ScopedHandle deletion(OpenForDeletion(path, false));
    if (!deletion)
        return GetLastError();
    BY_HANDLE_FILE_INFORMATION found;
    if (!GetFileInformationByHandle(deletion.get(), &found))
        return GetLastError();
    if (found.dwVolumeSerialNumber != reset.dwVolumeSerialNumber || found.nFileIndexHigh != reset.nFileIndexHigh
        || found.nFileIndexLow != reset.nFileIndexLow) {
        DebugTrace("Refused to delete %s: it is no longer the file whose permissions were reset.\n", path);
        return ERROR_FILE_INVALID;
    }
    return DeleteThroughHandle(deletion.get()) ? ERROR_SUCCESS : GetLastError();
}

// After the delete of the file at `path` was refused: the file is opened as itself for its
// security and checked on that handle; its owner and list are saved, reset and, when it
// survives the retried delete, restored, all through that handle, never by name. A file whose
// security cannot even be read is taken into the Administrators' ownership first (an owner
// may always read and change the list); its old owner is then lost, the rest is restored.
DWORD DeleteFileWithPermissionsReset(const char* path)
{
    DWORD error = ERROR_SUCCESS;
    ScopedHandle file(OpenFileForSecurity(path, &error));
    if (!file)
        return error;
    SavedSecurity saved;
    DWORD saveError = saved.SaveFile(file.get(), path);
    if (saveError == ERROR_ACCESS_DENIED) {
        const DWORD ownerError = TakeFileOwnershipForAdministrators(file.get());
        if (ownerError == ERROR_SUCCESS)
            saveError = saved.SaveFile(file.get(), path);
        else
            DebugTrace("Cannot take ownership of %s, error code %lu.\n", path, ownerError);
    }
    if (saveError != ERROR_SUCCESS) {
        DebugTrace("Cannot read the permissions of %s, error code %lu; they are left as they are.\n", path,
                   saveError);
        return ERROR_ACCESS_DENIED;
    }
    error = ERROR_ACCESS_DENIED;
    PACL acl = BuildResetAcl(SE_FILE_OBJECT, USERS_MODIFY);
    if (acl) {
        const DWORD resetError = SetHandleSecurity(file.get(), DACL_SECURITY_INFORMATION, nullptr, nullptr, acl);
        LocalFree(acl);
        if (resetError == ERROR_SUCCESS) {
            AclTrace("Changed DACL on %s\n", path);
            error = DeleteSameFile(path, file.get());
        } else {
            AclTrace("SetKernelObjectSecurity failed: %lu, %s\n", resetError, path);
        }
    }
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        const DWORD restoreError = saved.Restore();
        if (restoreError != ERROR_SUCCESS)
            DebugTrace("Permissions of %s could not be restored, error code %lu.\n", path, restoreError);
    }
    return error;
}

DWORD DeleteFileItem(const char* path)
{
    char canonical[MAX_PATH];
    if (!CanonicalPathInWindowsFolder(path, canonical)) {
        DebugTrace("Refused to delete %s: not inside the Windows folder.\n", path);
        return ERROR_ACCESS_DENIED;
    }
    DWORD error = DeleteFileNow(canonical);
    if (error == ERROR_ACCESS_DENIED)
        error = DeleteFileWithPermissionsReset(canonical);
    return error;
}

DWORD DeleteKeyItem(const char* keyPath, REGSAM view)
{
    DWORD error = DeleteKeyNow(keyPath, view);
    if (error != ERROR_ACCESS_DENIED)
        return error;
    char objectName[4096];
    if (snprintf(objectName, sizeof objectName, "MACHINE\\%s", keyPath)
        >= static_cast<int>(sizeof objectName))
        return error;
    return DeleteWithPermissionsReset({keyPath, objectName, SE_REGISTRY_KEY, view});
}

} // namespace

void DeleteRemovalList(RemovalList list)
{
    for (RemovalItem* item = list; item; item = item->next) {
        const char* text = item->text.c_str();
        DWORD error = ERROR_SUCCESS;
        if (item->kind == REMOVAL_FILE)
            error = DeleteFileItem(text);
        else if (item->kind == REMOVAL_REGISTRY_KEY)
            error = DeleteKeyItem(text, item->view);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            DebugTrace("Failed to delete %s, error code %lu.\n", text, error);
    }
}

bool RemovalItemExists(const RemovalItem& item)
{
    DWORD error = ERROR_SUCCESS;
    if (item.kind == REMOVAL_FILE) {
        if (GetFileAttributesA(item.text.c_str()) == INVALID_FILE_ATTRIBUTES)
            error = GetLastError();
    } else {
        HKEY key = nullptr;
        error = static_cast<DWORD>(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, item.text.c_str(), 0, KEY_READ | item.view, &key));
        if (error == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}
