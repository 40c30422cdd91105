// AlterAcls: the new access list, the first attempt, taking ownership for the Administrators
// when access is denied, and the second attempt.
#include "alter_acls.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

DWORD WINAPI RealSetNamedSecurityInfo(LPSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                                      PSID owner, PSID group, PACL dacl, PACL sacl)
{
    return SetNamedSecurityInfoA(name, type, what, owner, group, dacl, sacl);
}

BOOL WINAPI RealAdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
                                      DWORD bufferLength, PTOKEN_PRIVILEGES previousState,
                                      PDWORD returnLength)
{
    return AdjustTokenPrivileges(token, disableAll, newState, bufferLength, previousState,
                                 returnLength);
}

const AclCalls kSystemCalls = { RealSetNamedSecurityInfo, RealAdjustTokenPrivileges };
const AclCalls* g_aclCalls = &kSystemCalls;

// The three trustees of the new list, freed together.
struct ResetSids {
    PSID system = nullptr;
    PSID administrators = nullptr;
    PSID authenticatedUsers = nullptr;

    ResetSids() = default;
    ResetSids(const ResetSids&) = delete;
    ResetSids& operator=(const ResetSids&) = delete;
    ~ResetSids()
    {
        if (system) FreeSid(system);
        if (administrators) FreeSid(administrators);
        if (authenticatedUsers) FreeSid(authenticatedUsers);
    }

    bool Allocate()
    {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0,
                                      &system)) {
            AclTrace("AllocateAndInitializeSid (System) error %lu\n", GetLastError());
            return false;
        }
        if (!AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0,
                                      0, &authenticatedUsers)) {
            AclTrace("AllocateAndInitializeSid (AuthUsers) error %lu\n", GetLastError());
            return false;
        }
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                      0, 0, 0, 0, 0, 0, &administrators)) {
            AclTrace("AllocateAndInitializeSid (Admin) error %lu\n", GetLastError());
            return false;
        }
        return true;
    }
};

// An access list from SetEntriesInAcl, freed with LocalFree.
class LocalAcl {
public:
    explicit LocalAcl(PACL acl) : m_acl(acl) {}
    ~LocalAcl() { if (m_acl) LocalFree(m_acl); }
    LocalAcl(const LocalAcl&) = delete;
    LocalAcl& operator=(const LocalAcl&) = delete;
    PACL get() const { return m_acl; }

private:
    PACL m_acl;
};

// The Authenticated Users' rights. "Modify" is everything but changing permissions or the
// owner (and, for folders, deleting children the entry does not cover: FILE_DELETE_CHILD).
DWORD UsersRights(SE_OBJECT_TYPE type, UsersAccess users)
{
    if (type == SE_REGISTRY_KEY)
        return users == USERS_MODIFY ? KEY_READ | KEY_WRITE | DELETE : KEY_READ;
    if (users == USERS_MODIFY)
        return FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    return FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
}

EXPLICIT_ACCESSA Grant(PSID sid, TRUSTEE_TYPE trusteeType, DWORD rights)
{
    EXPLICIT_ACCESSA entry;
    ZeroMemory(&entry, sizeof entry);
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = trusteeType;
    entry.Trustee.ptstrName = static_cast<LPSTR>(sid);
    return entry;
}

PACL BuildAcl(const ResetSids& sids, SE_OBJECT_TYPE type, UsersAccess users)
{
    EXPLICIT_ACCESSA entries[3] = {
        Grant(sids.system, TRUSTEE_IS_WELL_KNOWN_GROUP, GENERIC_ALL),
        Grant(sids.administrators, TRUSTEE_IS_GROUP, GENERIC_ALL),
        Grant(sids.authenticatedUsers, TRUSTEE_IS_GROUP, UsersRights(type, users)),
    };
    PACL acl = nullptr;
    if (SetEntriesInAclA(3, entries, nullptr, &acl) != ERROR_SUCCESS) {
        AclTrace("Failed SetEntriesInAcl\n");
        return nullptr;
    }
    return acl;
}

DWORD ApplyDacl(char* name, SE_OBJECT_TYPE type, PACL acl)
{
    return g_aclCalls->setNamedSecurityInfo(name, type, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, acl, nullptr);
}

// Makes the Administrators the owner of `name`, with the take-ownership privilege enabled
// around the change. True when the owner was set and the privilege switched off again.
bool TakeOwnership(char* name, SE_OBJECT_TYPE type, PSID administrators)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        AclTrace("OpenProcessToken failed: %lu\n", GetLastError());
        return false;
    }
    bool owned = false;
    if (!SetPrivilege(token, SE_TAKE_OWNERSHIP_NAME, true)) {
        AclTrace("SetPrivilege(SE_TAKE_OWNERSHIP_NAME) failed.\n");
    } else {
        DWORD error = g_aclCalls->setNamedSecurityInfo(name, type, OWNER_SECURITY_INFORMATION,
                                                       administrators, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS)
            AclTrace("Could not set owner. Error: %lu, %s\n", error, name);
        owned = error == ERROR_SUCCESS;
        if (!SetPrivilege(token, SE_TAKE_OWNERSHIP_NAME, false)) {
            AclTrace("Failed SetPrivilege call unexpectedly.\n");
            owned = false;
        }
    }
    CloseHandle(token);
    return owned;
}

} // namespace

const AclCalls& CurrentAclCalls()
{
    return *g_aclCalls;
}

void SetAclCalls(const AclCalls* calls)
{
    g_aclCalls = calls ? calls : &kSystemCalls;
}

void AclTrace(const char* format, ...)
{
    static const char kPrefix[] = "AlterAcls: ";
    char text[1024];
    memcpy(text, kPrefix, sizeof kPrefix);
    va_list args;
    va_start(args, format);
    vsnprintf(text + sizeof kPrefix - 1, sizeof text - (sizeof kPrefix - 1), format, args);
    va_end(args);
    OutputDebugStringA(text);
}

bool SetPrivilege(HANDLE token, const char* privilegeName, bool enable)
{
    TOKEN_PRIVILEGES privileges;
    if (!LookupPrivilegeValueA(nullptr, privilegeName, &privileges.Privileges[0].Luid)) {
        AclTrace("LookupPrivilegeValue error: %lu\n", GetLastError());
        return false;
    }
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!g_aclCalls->adjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr,
                                           nullptr)) {
        AclTrace("AdjustTokenPrivileges error: %lu\n", GetLastError());
        return false;
    }
    // Success that did not assign the privilege still counts: the change that needs it may be
    // allowed without it, and fails on its own when not. The trace says why it then failed.
    if (GetLastError() == ERROR_NOT_ALL_ASSIGNED)
        AclTrace("The token does not hold %s.\n", privilegeName);
    return true;
}

PACL BuildResetAcl(SE_OBJECT_TYPE type, UsersAccess users)
{
    ResetSids sids;
    return sids.Allocate() ? BuildAcl(sids, type, users) : nullptr;
}

bool AlterAcls(const char* objectName, SE_OBJECT_TYPE type, UsersAccess users)
{
    if (!objectName || !*objectName) {
        AclTrace("No object name given\n");
        return false;
    }
    ResetSids sids;
    if (!sids.Allocate())
        return false;
    LocalAcl acl(BuildAcl(sids, type, users));
    if (!acl.get())
        return false;

    // SetNamedSecurityInfoA takes a writable name; it does not change it.
    std::string name(objectName);
    DWORD error = ApplyDacl(&name[0], type, acl.get());
    if (error == ERROR_SUCCESS) {
        AclTrace("Changed DACL on %s\n", name.c_str());
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        AclTrace("First SetNamedSecurityInfo call failed: %lu, %s\n", error, name.c_str());
        return false;
    }
    if (!TakeOwnership(&name[0], type, sids.administrators))
        return false;
    error = ApplyDacl(&name[0], type, acl.get());
    if (error != ERROR_SUCCESS) {
        AclTrace("Second SetNamedSecurityInfo call failed: %lu, %s\n", error, name.c_str());
        return false;
    }
    AclTrace("Changed DACL on %s\n", name.c_str());
    return true;
}

namespace {

// Sets security parts of HKEY_LOCAL_MACHINE\`keyPath` through a handle opened in `view` with
// `access`: the name-based call would be redirected to the 32-bit view under WOW64.
DWORD SetKeySecurityInView(const char* keyPath, REGSAM view, REGSAM access, SECURITY_INFORMATION what,
                           PSID owner, PACL dacl)
{
    HKEY key = nullptr;
    DWORD error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, access | view, &key));
    if (error != ERROR_SUCCESS)
        return error;
    error = SetSecurityInfo(key, SE_REGISTRY_KEY, what, owner, nullptr, dacl, nullptr);
    RegCloseKey(key);
    return error;
}

} // namespace

bool AlterKeyAclsInView(const char* keyPath, REGSAM view)
{
    ResetSids sids;
    if (!sids.Allocate())
        return false;
    LocalAcl acl(BuildAcl(sids, SE_REGISTRY_KEY, USERS_MODIFY));
    if (!acl.get())
        return false;
    DWORD error = SetKeySecurityInView(keyPath, view, WRITE_DAC, DACL_SECURITY_INFORMATION, nullptr, acl.get());
    if (error == ERROR_ACCESS_DENIED) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
            AclTrace("OpenProcessToken failed: %lu\n", GetLastError());
            return false;
        }
        const bool privileged = SetPrivilege(token, SE_TAKE_OWNERSHIP_NAME, true);
        error = SetKeySecurityInView(keyPath, view, WRITE_OWNER, OWNER_SECURITY_INFORMATION,
                                     sids.administrators, nullptr);
        if (privileged)
            SetPrivilege(token, SE_TAKE_OWNERSHIP_NAME, false);
        CloseHandle(token);
        if (error != ERROR_SUCCESS) {
            AclTrace("Could not set owner. Error: %lu, MACHINE\\%s\n", error, keyPath);
            return false;
        }
        error = SetKeySecurityInView(keyPath, view, WRITE_DAC, DACL_SECURITY_INFORMATION, nullptr, acl.get());
    }
    if (error != ERROR_SUCCESS) {
        AclTrace("SetSecurityInfo failed: %lu, MACHINE\\%s\n", error, keyPath);
        return false;
    }
    AclTrace("Changed DACL on MACHINE\\%s\n", keyPath);
    return true;
}
