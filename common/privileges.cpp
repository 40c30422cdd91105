// ScopedPrivileges: the privileges enabled through SetPrivilege (and so through the security
// calls tests can record), each one switched off again only when it was off before.
#include "privileges.h"

#include <vector>

#include "alter_acls.h"

namespace {

// Whether `name` is enabled in `token` now.
bool IsEnabled(HANDLE token, const char* name)
{
    LUID luid;
    if (!LookupPrivilegeValueA(nullptr, name, &luid))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size))
        return false;
    const TOKEN_PRIVILEGES* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& held = privileges->Privileges[i];
        if (held.Luid.LowPart == luid.LowPart && held.Luid.HighPart == luid.HighPart)
            return (held.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return false;
}

} // namespace

ScopedPrivileges::ScopedPrivileges(std::initializer_list<const char*> names)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        AclTrace("OpenProcessToken failed: %lu\n", GetLastError());
        return;
    }
    m_token.Reset(token);
    for (const char* name : names) {
        if (!IsEnabled(token, name) && SetPrivilege(token, name, true))
            m_enabled.push_back(name);
    }
}

ScopedPrivileges::~ScopedPrivileges()
{
    for (const std::string& name : m_enabled)
        SetPrivilege(m_token.get(), name.c_str(), false);
}
