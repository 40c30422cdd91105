// Saving and restoring an object's owner and access list.
#include "object_security.h"

#include <string.h>

#include "alter_acls.h"
#include "debug_trace.h"
#include "privileges.h"
#include "scoped_handles.h"

namespace {

// Owner, primary group and access list are the parts read by every save and written back by
// Restore; the system access list is never read or written here.
const SECURITY_INFORMATION kWhat =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

} // namespace

// Frees the saved descriptor through Forget; a handle given to SaveFile is not closed, since the
// caller keeps owning it.
SavedSecurity::~SavedSecurity()
{
    Forget();
}

// The owner, group and list pointers point into m_descriptor, so they are cleared together with
// it. m_view and m_file are reset too, so that a later save by name never writes through an old
// handle or view.
void SavedSecurity::Forget()
{
    if (m_descriptor)
        LocalFree(m_descriptor);
    m_descriptor = nullptr;
    m_owner = nullptr;
    m_group = nullptr;
    m_dacl = nullptr;
    m_view = 0;
    m_file = nullptr;
}

DWORD SavedSecurity::Read(DWORD error)
{
    if (error != ERROR_SUCCESS) {
        // With no descriptor kept, Restore later answers ERROR_INVALID_FUNCTION instead of writing
        // null parts back.
        m_descriptor = nullptr;
        return error;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // If the control bits cannot be read, the list is treated as unprotected and restored with
    // UNPROTECTED_DACL_SECURITY_INFORMATION.
    m_protected = GetSecurityDescriptorControl(m_descriptor, &control, &revision)
                  && (control & SE_DACL_PROTECTED);
    return ERROR_SUCCESS;
}

DWORD SavedSecurity::SaveKeyInView(const char* keyPath, REGSAM view)
{
    Forget();
    // The name is copied with its terminating zero into a writable buffer, because the named
    // security calls take a non-const string.
    m_name.assign(keyPath, keyPath + strlen(keyPath) + 1);
    m_type = SE_REGISTRY_KEY;
    m_view = view;
    HKEY key = nullptr;
    // READ_CONTROL is enough to read the owner, group and access list. The view flag keeps the
    // open in the same registry view that Write reopens later.
    DWORD error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, READ_CONTROL | view, &key));
    if (error == ERROR_SUCCESS) {
        error = GetSecurityInfo(key, SE_REGISTRY_KEY, kWhat, &m_owner, &m_group, &m_dacl, nullptr,
                                &m_descriptor);
        RegCloseKey(key);
    }
    return Read(error);
}

DWORD SavedSecurity::SaveFile(HANDLE file, const char* name)
{
    Forget();
    m_name.assign(name, name + strlen(name) + 1);
    m_type = SE_FILE_OBJECT;
    m_file = file;
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, kWhat, &m_owner, &m_group, &m_dacl, nullptr,
                                        &m_descriptor);
    return Read(error);
}

DWORD SavedSecurity::Write(SECURITY_INFORMATION what, PSID owner, PSID group, PACL dacl)
{
    // A handle saved by SaveFile takes precedence. A zero view means the object was saved by name.
    // Otherwise the key is reopened in its view.
    if (m_file)
        return SetHandleSecurity(m_file, what, owner, group, dacl);
    if (!m_view)
        return CurrentAclCalls().setNamedSecurityInfo(m_name.data(), m_type, what, owner, group, dacl, nullptr);
    HKEY key = nullptr;
    // Windows reads the old list and enumerates the subkeys to pass inherited entries on; a
    // key whose list refuses that gets its list through what its owner always holds.
    const REGSAM ownerAccess = (what & OWNER_SECURITY_INFORMATION) ? WRITE_OWNER : 0;
    DWORD error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_name.data(), 0,
                                                   WRITE_DAC | READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | ownerAccess | m_view,
                                                   &key));
    // The second open drops KEY_ENUMERATE_SUB_KEYS, for a key whose current list grants WRITE_DAC
    // but refuses enumeration.
    if (error == ERROR_ACCESS_DENIED)
        error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_name.data(), 0,
                                                 WRITE_DAC | READ_CONTROL | ownerAccess | m_view, &key));
    if (error != ERROR_SUCCESS)
        return error;
    error = SetSecurityInfo(key, SE_REGISTRY_KEY, what, owner, group, dacl, nullptr);
    RegCloseKey(key);
    return error;
}

DWORD SavedSecurity::Save(const char* name, SE_OBJECT_TYPE type)
{
    Forget();
    m_name.assign(name, name + strlen(name) + 1);
    m_type = type;
    const DWORD error = GetNamedSecurityInfoA(m_name.data(), type, kWhat, &m_owner, &m_group,
                                              &m_dacl, nullptr, &m_descriptor);
    return Read(error);
}

DWORD SavedSecurity::Restore()
{
    // Nothing was saved, or the save failed.
    if (!m_descriptor)
        return ERROR_INVALID_FUNCTION;
    const SECURITY_INFORMATION protection =
        m_protected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
    // The restore privilege lets an administrator give an object any owner.
    ScopedPrivileges privilege({SE_RESTORE_NAME});
    // The first attempt writes owner, group and list together, with the restore privilege held.
    DWORD error = Write(kWhat | protection, m_owner, m_group, m_dacl);
    // ERROR_FILE_NOT_FOUND means the object was deleted, so there is nothing to fall back to.
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND)
        return error;
    DebugTrace("Could not restore the owner of %s, error code %lu.\n", m_name.data(), error);
    // The fallback leaves the owner as it is now. The owner error is still returned even when this
    // write succeeds, so the caller learns that the restore was partial.
    const DWORD daclError = Write(GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | protection,
                                  nullptr, m_group, m_dacl);
    if (daclError != ERROR_SUCCESS)
        DebugTrace("Could not restore the access list of %s, error code %lu.\n", m_name.data(),
                   daclError);
    return error;
}

DWORD TakeFileOwnershipForAdministrators(HANDLE file)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Two subauthorities under the NT authority, the built-in domain and the admins alias, form
    // the SID of the local Administrators group.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators))
        return GetLastError();
    // This works only through the handle's own WRITE_OWNER access; no privilege is enabled here.
    const DWORD error = SetHandleSecurity(file, OWNER_SECURITY_INFORMATION, administrators, nullptr, nullptr);
    FreeSid(administrators);
    return error;
}

DWORD TakeOwnershipForAdministrators(const char* keyOrPath, const char* securityName, SE_OBJECT_TYPE type,
                                     REGSAM view)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators))
        return GetLastError();
    // The take-ownership privilege lets the owner be set even when the access list grants no
    // WRITE_OWNER. It stays enabled until the function returns.
    ScopedPrivileges privilege({SE_TAKE_OWNERSHIP_NAME});
    DWORD error = ERROR_SUCCESS;
    if (view) {
        HKEY opened = nullptr;
        error = static_cast<DWORD>(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyOrPath, 0, WRITE_OWNER | view, &opened));
        // The key is closed when the branch ends, on success or failure.
        ScopedKey key(opened);
        if (error == ERROR_SUCCESS)
            error = SetSecurityInfo(key.get(), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, administrators, nullptr,
                                    nullptr, nullptr);
    } else {
        std::vector<char> name(securityName, securityName + strlen(securityName) + 1);
        error = CurrentAclCalls().setNamedSecurityInfo(name.data(), type, OWNER_SECURITY_INFORMATION,
                                                       administrators, nullptr, nullptr, nullptr);
    }
    // The SID is freed on every path once its allocation has succeeded.
    FreeSid(administrators);
    return error;
}
