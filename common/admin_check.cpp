// The administrator check: an AccessCheck against a one-ACE descriptor. Unlike a group
// membership test, it honours deny-only groups and restricted tokens.
#include "admin_check.h"

#include <windows.h>

namespace {

// The check's own two rights; only read is asked for, and the mapping below turns every generic
// right into these bits.
const DWORD kAccessRead = 1;
const DWORD kAccessWrite = 2;

// Closes a token handle, frees a SID or local memory when it goes out of scope.
struct HandleCloser {
    HANDLE handle = nullptr;
    ~HandleCloser() { if (handle) CloseHandle(handle); }
};
struct SidFreer {
    PSID sid = nullptr;
    ~SidFreer() { if (sid) FreeSid(sid); }
};
struct LocalFreer {
    HLOCAL memory = nullptr;
    ~LocalFreer() { if (memory) LocalFree(memory); }
};

// Uses the thread's impersonation token (opened with the process's own rights, TRUE) and falls
// back to the process token only when the thread has none; any other failure gives false.
bool OpenEffectiveToken(HANDLE* token)
{
    const DWORD access = TOKEN_DUPLICATE | TOKEN_QUERY;
    if (OpenThreadToken(GetCurrentThread(), access, TRUE, token))
        return true;
    if (GetLastError() != ERROR_NO_TOKEN)
        return false;
    return OpenProcessToken(GetCurrentProcess(), access, token) != FALSE;
}

} // namespace

bool IsUserAdministrator()
{
    HandleCloser token, impersonation;
    if (!OpenEffectiveToken(&token.handle))
        return false;
    // AccessCheck takes only an impersonation token, so even a process token is duplicated at
    // impersonation level first.
    if (!DuplicateToken(token.handle, SecurityImpersonation, &impersonation.handle))
        return false;

    SidFreer administrators;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators.sid))
        return false;

    LocalFreer descriptorMemory, aclMemory;
    descriptorMemory.memory = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    PSECURITY_DESCRIPTOR descriptor = descriptorMemory.memory;
    if (!descriptor || !InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION))
        return false;

    // One allowed ACE after the ACL header, its SidStart field overlapped by the SID: for
    // S-1-5-32-544 (16 bytes) that is 8 + 12 - 4 + 16 = 32 bytes.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)
                        + GetLengthSid(administrators.sid);
    aclMemory.memory = LocalAlloc(LPTR, aclSize);
    PACL acl = static_cast<PACL>(aclMemory.memory);
    if (!acl
        || !InitializeAcl(acl, aclSize, ACL_REVISION2)
        || !AddAccessAllowedAce(acl, ACL_REVISION2, kAccessRead | kAccessWrite, administrators.sid)
        || !SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)
        || !SetSecurityDescriptorGroup(descriptor, administrators.sid, FALSE)
        || !SetSecurityDescriptorOwner(descriptor, administrators.sid, FALSE)
        || !IsValidSecurityDescriptor(descriptor))
        return false;

    GENERIC_MAPPING mapping = { kAccessRead, kAccessWrite, 0, kAccessRead | kAccessWrite };
    // Room for a privilege set with one entry (4 + 4 + 12 bytes); if AccessCheck needs more, it
    // fails and the result is false.
    BYTE privilegeBuffer[20];
    DWORD privilegeSize = sizeof privilegeBuffer;
    DWORD granted = 0;
    BOOL accessStatus = FALSE;
    if (!AccessCheck(descriptor, impersonation.handle, kAccessRead, &mapping,
                     reinterpret_cast<PPRIVILEGE_SET>(privilegeBuffer), &privilegeSize,
                     &granted, &accessStatus))
        return false;
    // The call can succeed while denying access; accessStatus alone says whether read was granted.
    return accessStatus != FALSE;
}
