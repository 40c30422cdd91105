// AlterAcls: the new access list, the first attempt, taking ownership for the Administrators
// when access is denied, and the second attempt.
#include "alter_acls.h"

#include <sddl.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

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

BOOL WINAPI RealSetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor)
{
    return SetKernelObjectSecurity(handle, what, descriptor);
}

const AclCalls kSystemCalls = { RealSetNamedSecurityInfo, RealAdjustTokenPrivileges, RealSetKernelObjectSecurity };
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

namespace {

// An account's rights as a list gives them.
struct AccountRights {
    PSID sid;
    ACCESS_MASK allowed;
    ACCESS_MASK denied;
    ACCESS_MASK passedOn;   // allowed by entries that only pass on to what lies inside
    ACCESS_MASK inheritedAllowed;   // allowed by entries inherited from the folder or key above
};

ACCESS_MASK MapRights(ACCESS_MASK mask, SE_OBJECT_TYPE type)
{
    GENERIC_MAPPING files = { FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS };
    GENERIC_MAPPING keys = { KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS };
    MapGenericMask(&mask, type == SE_REGISTRY_KEY ? &keys : &files);
    // SYNCHRONIZE means nothing for keys and is granted with any file right: not compared.
    return mask & ~static_cast<ACCESS_MASK>(SYNCHRONIZE);
}

// The rights of every account `acl` names, in the order first named.
bool CollectRights(PACL acl, SE_OBJECT_TYPE type, std::vector<AccountRights>& rights)
{
    ACL_SIZE_INFORMATION size = {};
    if (!GetAclInformation(acl, &size, sizeof size, AclSizeInformation))
        return false;
    for (DWORD index = 0; index < size.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(acl, index, &entry))
            return false;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        PSID sid = nullptr;
        ACCESS_MASK mask = 0;
        bool allow = true;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            ACCESS_ALLOWED_ACE* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            sid = &ace->SidStart;
            mask = ace->Mask;
        } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            ACCESS_DENIED_ACE* ace = static_cast<ACCESS_DENIED_ACE*>(entry);
            sid = &ace->SidStart;
            mask = ace->Mask;
            allow = false;
        } else {
            continue;   // object and callback entries: not written by the reset, not read here
        }
        mask = MapRights(mask, type);
        AccountRights* found = nullptr;
        for (AccountRights& account : rights) {
            if (EqualSid(account.sid, sid))
                found = &account;
        }
        if (!found) {
            rights.push_back({sid, 0, 0, 0, 0});
            found = &rights.back();
        }
        // What the folder above passes on stays through a reset (the reset keeps it), so only
        // the object's own entries are held against it; inherited ones still grant and deny.
        const bool inherited = (header->AceFlags & INHERITED_ACE) != 0;
        if (!allow && !inheritOnly)
            found->denied |= mask;
        else if (allow && !inheritOnly && inherited)
            found->inheritedAllowed |= mask;
        else if (allow && !inheritOnly)
            found->allowed |= mask;
        else if (allow && !inherited)
            found->passedOn |= mask;
    }
    return true;
}

std::string AccountName(PSID sid)
{
    char name[256];
    char domain[256];
    DWORD nameLength = sizeof name;
    DWORD domainLength = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
        return name;
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return "an account";
    std::string result = text;
    LocalFree(text);
    return result;
}

} // namespace

bool AclGivesResetAccess(PACL acl, SE_OBJECT_TYPE type, UsersAccess users, std::string& difference)
{
    difference.clear();
    if (!acl) {
        difference = "it has no access list, so everyone may change it";
        return false;
    }
    ResetSids sids;
    if (!sids.Allocate()) {
        difference = "the accounts to compare with could not be made";
        return false;
    }
    std::vector<AccountRights> rights;
    if (!CollectRights(acl, type, rights)) {
        difference = "its access list could not be read";
        return false;
    }
    const ACCESS_MASK full = MapRights(GENERIC_ALL, type);
    const ACCESS_MASK usersRights = MapRights(UsersRights(type, users), type);
    struct Expected {
        PSID sid;
        ACCESS_MASK rights;
    } expected[] = {
        {sids.system, full},
        {sids.administrators, full},
        {sids.authenticatedUsers, usersRights},
    };
    for (const Expected& account : expected) {
        ACCESS_MASK has = 0;
        for (const AccountRights& entry : rights) {
            if (EqualSid(entry.sid, account.sid))
                has = (entry.allowed | entry.inheritedAllowed) & ~entry.denied;
        }
        if ((has & account.rights) != account.rights) {
            difference = AccountName(account.sid) + " lack rights the reset gives";
            return false;
        }
    }
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        difference = "the accounts to compare with could not be made";
        return false;
    }
    bool same = true;
    for (const AccountRights& entry : rights) {
        if (EqualSid(entry.sid, sids.system) || EqualSid(entry.sid, sids.administrators))
            continue;
        if (EqualSid(entry.sid, everyone) && (entry.allowed | entry.passedOn)) {
            difference = AccountName(entry.sid) + " has an entry";
            same = false;
            break;
        }
        if (((entry.allowed & ~entry.denied) | entry.passedOn) & ~usersRights) {
            difference = AccountName(entry.sid) + " may change it";
            same = false;
            break;
        }
    }
    FreeSid(everyone);
    return same;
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

DWORD SetHandleSecurity(HANDLE handle, SECURITY_INFORMATION what, PSID owner, PSID group, PACL dacl,
                        bool autoInherited)
{
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
        return GetLastError();
    if ((what & OWNER_SECURITY_INFORMATION) && !SetSecurityDescriptorOwner(&descriptor, owner, FALSE))
        return GetLastError();
    if ((what & GROUP_SECURITY_INFORMATION) && !SetSecurityDescriptorGroup(&descriptor, group, FALSE))
        return GetLastError();
    if (what & DACL_SECURITY_INFORMATION) {
        if (!SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE))
            return GetLastError();
        const SECURITY_DESCRIPTOR_CONTROL bits = SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED;
        SECURITY_DESCRIPTOR_CONTROL control = autoInherited ? SE_DACL_AUTO_INHERITED : 0;
        if (what & PROTECTED_DACL_SECURITY_INFORMATION)
            control |= SE_DACL_PROTECTED;
        if (!SetSecurityDescriptorControl(&descriptor, bits, control))
            return GetLastError();
    }
    const SECURITY_INFORMATION parts = what & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION
                                               | DACL_SECURITY_INFORMATION);
    return g_aclCalls->setKernelObjectSecurity(handle, parts, &descriptor) ? ERROR_SUCCESS : GetLastError();
}

namespace {

// A new, empty list with room for `capacity` bytes of entries.
PACL NewAcl(DWORD capacity)
{
    const DWORD size = sizeof(ACL) + capacity;
    PACL acl = static_cast<PACL>(LocalAlloc(LPTR, size));
    if (!acl || !InitializeAcl(acl, size, ACL_REVISION)) {
        AclTrace("Cannot make an access list: %lu\n", GetLastError());
        if (acl)
            LocalFree(acl);
        return nullptr;
    }
    return acl;
}

// The bytes `acl` uses (0 for none).
DWORD EntryBytes(PACL acl)
{
    ACL_SIZE_INFORMATION size;
    if (!acl || !GetAclInformation(acl, &size, sizeof size, AclSizeInformation))
        return 0;
    return size.AclBytesInUse;
}

// Appends a copy of `entry` to `acl` with the flags `flags`.
bool AddEntry(PACL acl, const ACE_HEADER* entry, BYTE flags)
{
    std::string copy(reinterpret_cast<const char*>(entry), entry->AceSize);
    reinterpret_cast<ACE_HEADER*>(&copy[0])->AceFlags = flags;
    if (AddAce(acl, ACL_REVISION, MAXDWORD, &copy[0], entry->AceSize))
        return true;
    AclTrace("AddAce failed: %lu\n", GetLastError());
    return false;
}

} // namespace

PACL BuildInheritedAcl(PACL parent, bool folder)
{
    PACL acl = NewAcl(EntryBytes(parent));
    if (!acl || !parent)
        return acl;
    const BYTE inheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE;
    for (DWORD index = 0; index < parent->AceCount; ++index) {
        void* raw = nullptr;
        if (!GetAce(parent, index, &raw))
            continue;
        const ACE_HEADER* entry = static_cast<const ACE_HEADER*>(raw);
        const BYTE flags = entry->AceFlags;
        BYTE childFlags = 0;
        if (!folder) {
            if (!(flags & OBJECT_INHERIT_ACE))
                continue;
            childFlags = INHERITED_ACE;
        } else if (flags & CONTAINER_INHERIT_ACE) {
            // Applies to the folder and, unless passed on one level only, on below it.
            childFlags = (flags & NO_PROPAGATE_INHERIT_ACE) ? INHERITED_ACE
                                                              : static_cast<BYTE>((flags & inheritance) | INHERITED_ACE);
        } else if ((flags & OBJECT_INHERIT_ACE) && !(flags & NO_PROPAGATE_INHERIT_ACE)) {
            // Only for the files below: the folder passes it on without using it.
            childFlags = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE | INHERITED_ACE;
        } else {
            continue;
        }
        if (!AddEntry(acl, entry, childFlags)) {
            LocalFree(acl);
            return nullptr;
        }
    }
    return acl;
}

PACL KeepInheritedEntries(PACL acl, PACL current)
{
    PACL result = NewAcl(EntryBytes(acl) + EntryBytes(current));
    if (!result)
        return nullptr;
    PACL sources[2] = {acl, current};
    for (int source = 0; source < 2; ++source) {
        if (!sources[source])
            continue;
        for (DWORD index = 0; index < sources[source]->AceCount; ++index) {
            void* raw = nullptr;
            if (!GetAce(sources[source], index, &raw))
                continue;
            const ACE_HEADER* entry = static_cast<const ACE_HEADER*>(raw);
            if (source == 1 && !(entry->AceFlags & INHERITED_ACE))
                continue;
            if (!AddEntry(result, entry, entry->AceFlags)) {
                LocalFree(result);
                return nullptr;
            }
        }
    }
    return result;
}

namespace {

// What a key's handle asks for to get a new list: setting a list on a key makes Windows read
// the old one and pass the inheritable entries on to the subkeys, which it enumerates.
const REGSAM kKeyListAccess = WRITE_DAC | READ_CONTROL | KEY_ENUMERATE_SUB_KEYS;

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

// Sets the list `dacl` on HKEY_LOCAL_MACHINE\`keyPath` of `view` through a handle that may
// read the old list and list the subkeys. A key whose list refuses that (a deny entry) but
// lets its owner change the list gets the list on itself alone through a handle with only
// what an owner always holds, and then through a full one, now that the new list grants it,
// so that it is passed on.
DWORD SetKeyListInView(const char* keyPath, REGSAM view, PACL dacl)
{
    DWORD error = SetKeySecurityInView(keyPath, view, kKeyListAccess, DACL_SECURITY_INFORMATION, nullptr, dacl);
    if (error != ERROR_ACCESS_DENIED)
        return error;
    // The key alone first (RegSetKeySecurity passes nothing on and reads nothing), through
    // the rights an owner holds whatever the list says.
    HKEY key = nullptr;
    error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, WRITE_DAC | READ_CONTROL | view, &key));
    if (error != ERROR_SUCCESS)
        return error;
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    error = static_cast<DWORD>(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor));
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return error;
    return SetKeySecurityInView(keyPath, view, kKeyListAccess, DACL_SECURITY_INFORMATION, nullptr, dacl);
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
    DWORD error = SetKeyListInView(keyPath, view, acl.get());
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
        error = SetKeyListInView(keyPath, view, acl.get());
    }
    if (error != ERROR_SUCCESS) {
        AclTrace("SetSecurityInfo failed: %lu, MACHINE\\%s\n", error, keyPath);
        return false;
    }
    AclTrace("Changed DACL on MACHINE\\%s\n", keyPath);
    return true;
}
