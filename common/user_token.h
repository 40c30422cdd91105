// Acting as the person at the keyboard without this process's elevation: the token of the user
// an administrator was elevated from (the usual consent case), and a scope that impersonates
// it on the calling thread, so that what the thread creates, replaces or renames in a user's
// folder is checked against that user's rights, not the administrator's.
#pragma once
#include <windows.h>

// An impersonation token (TOKEN_IMPERSONATE | TOKEN_QUERY) of the unelevated user this process
// was elevated from, or null when there is none: the process is not elevated from a split
// token (elevation with another account's credentials, consent switched off, no elevation), or
// no token of that user's session can be had at the impersonation level. The caller closes it.
// Through the source installed by SetUserTokenSource.
HANDLE OpenUnelevatedUserToken();

// The source of OpenUnelevatedUserToken: the system's (below) unless a test installed its own
// (a token it made, or none). nullptr restores the system's.
using UserTokenSource = HANDLE (*)();
void SetUserTokenSource(UserTokenSource source);

// The system's source. The token linked to this process's fully elevated token is the user's
// unelevated one, but without the trusted-computer-base privilege the system hands it out at
// the identification level only, which may ask what the user may do but not act as the user:
// a file opened while impersonating it is refused. So the token of the user's shell (the
// process that owns the shell window) is taken instead, and only when it belongs to the very
// logon session of the linked token.
HANDLE SystemUnelevatedUserToken();

// Impersonates `token` (may be null: then nothing changes) on the calling thread for the
// scope, and puts back what the thread had before (its own impersonation, or none) on every
// way out, exceptions included.
class ImpersonationScope {
public:
    explicit ImpersonationScope(HANDLE token);
    ~ImpersonationScope();
    ImpersonationScope(const ImpersonationScope&) = delete;
    ImpersonationScope& operator=(const ImpersonationScope&) = delete;

    // True when a token was given and could not be impersonated: then error() says why and the
    // thread acts as before, which the caller must not let it do in the user's stead.
    bool failed() const { return m_failed; }
    DWORD error() const { return m_error; }

private:
    HANDLE m_previous = nullptr;   // the thread's own impersonation token before, if any
    bool m_active = false;
    bool m_failed = false;
    DWORD m_error = ERROR_SUCCESS;
};
