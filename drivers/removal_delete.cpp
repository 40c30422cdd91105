// Deletion of the removal list, with the access-list reset kept for objects that refuse.
#include "removal_delete.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>

#include "alter_acls.h"
#include "debug_trace.h"
#include "object_security.h"

namespace {

DWORD DeleteFileNow(const char* path)
{
    return DeleteFileA(path) ? ERROR_SUCCESS : GetLastError();
}

DWORD DeleteKeyNow(const char* keyPath)
{
    return static_cast<DWORD>(SHDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath));
}

// After a delete was refused: saves the security of `objectName`, resets it with AlterAcls,
// deletes again with `retry(target)` and restores the security when the object survives.
// Returns the result of the last delete attempt.
DWORD DeleteWithPermissionsReset(const char* objectName, SE_OBJECT_TYPE type, const char* target,
                                 DWORD (*retry)(const char*))
{
    SavedSecurity saved;
    const DWORD saveError = saved.Save(objectName, type);
    if (saveError != ERROR_SUCCESS) {
        // Without a copy the old permissions could not be put back: leave them alone.
        DebugTrace("Cannot read the permissions of %s, error code %lu; they are left as they are.\n",
                   objectName, saveError);
        return ERROR_ACCESS_DENIED;
    }
    DWORD error = ERROR_ACCESS_DENIED;
    if (AlterAcls(objectName, type))
        error = retry(target);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        const DWORD restoreError = saved.Restore();
        if (restoreError != ERROR_SUCCESS && restoreError != ERROR_FILE_NOT_FOUND)
            DebugTrace("Permissions of %s could not be restored, error code %lu.\n", objectName,
                       restoreError);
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
        error = DeleteWithPermissionsReset(canonical, SE_FILE_OBJECT, canonical, DeleteFileNow);
    return error;
}

DWORD DeleteKeyItem(const char* keyPath)
{
    DWORD error = DeleteKeyNow(keyPath);
    if (error != ERROR_ACCESS_DENIED)
        return error;
    char objectName[4096];
    if (snprintf(objectName, sizeof objectName, "MACHINE\\%s", keyPath)
        >= static_cast<int>(sizeof objectName))
        return error;
    return DeleteWithPermissionsReset(objectName, SE_REGISTRY_KEY, keyPath, DeleteKeyNow);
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
            error = DeleteKeyItem(text);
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
        error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, item.text.c_str(), 0, KEY_READ, &key));
        if (error == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}
