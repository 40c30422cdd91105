// Saving and restoring an object's owner and access list.
#include "object_security.h"

#include <string.h>

#include "alter_acls.h"
#include "debug_trace.h"

namespace {

const SECURITY_INFORMATION kWhat =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Enables the privilege that lets an administrator give an object any owner, for one scope.
class RestorePrivilege {
public:
    RestorePrivilege()
    {
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_token))
            m_enabled = SetPrivilege(m_token, SE_RESTORE_NAME, true);
        else
            m_token = nullptr;
    }
    ~RestorePrivilege()
    {
        if (m_enabled)
            SetPrivilege(m_token, SE_RESTORE_NAME, false);
        if (m_token)
            CloseHandle(m_token);
    }
    RestorePrivilege(const RestorePrivilege&) = delete;
    RestorePrivilege& operator=(const RestorePrivilege&) = delete;

private:
    HANDLE m_token = nullptr;
    bool m_enabled = false;
};

} // namespace

SavedSecurity::~SavedSecurity()
{
    if (m_descriptor)
        LocalFree(m_descriptor);
}

DWORD SavedSecurity::Save(const char* name, SE_OBJECT_TYPE type)
{
    if (m_descriptor)
        LocalFree(m_descriptor);
    m_descriptor = nullptr;
    m_owner = nullptr;
    m_group = nullptr;
    m_dacl = nullptr;
    m_name.assign(name, name + strlen(name) + 1);
    m_type = type;
    const DWORD error = GetNamedSecurityInfoA(m_name.data(), type, kWhat, &m_owner, &m_group,
                                              &m_dacl, nullptr, &m_descriptor);
    if (error != ERROR_SUCCESS) {
        m_descriptor = nullptr;
        return error;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    m_protected = GetSecurityDescriptorControl(m_descriptor, &control, &revision)
                  && (control & SE_DACL_PROTECTED);
    return ERROR_SUCCESS;
}

DWORD SavedSecurity::Restore()
{
    if (!m_descriptor)
        return ERROR_INVALID_FUNCTION;
    const SECURITY_INFORMATION protection =
        m_protected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
    RestorePrivilege privilege;
    const AclCalls& calls = CurrentAclCalls();
    DWORD error = calls.setNamedSecurityInfo(m_name.data(), m_type, kWhat | protection, m_owner,
                                             m_group, m_dacl, nullptr);
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND)
        return error;
    DebugTrace("Could not restore the owner of %s, error code %lu.\n", m_name.data(), error);
    const DWORD daclError = calls.setNamedSecurityInfo(
        m_name.data(), m_type, GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | protection,
        nullptr, m_group, m_dacl, nullptr);
    if (daclError != ERROR_SUCCESS)
        DebugTrace("Could not restore the access list of %s, error code %lu.\n", m_name.data(),
                   daclError);
    return error;
}
