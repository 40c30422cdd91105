// The unelevated user's token (the linked token's logon session, found in the user's shell)
// and the impersonation scope.
#include "user_token.h"

#include "scoped_handles.h"

namespace {

// The source that OpenUnelevatedUserToken calls. SetUserTokenSource replaces it, and passing null
// puts this one back.
UserTokenSource g_source = SystemUnelevatedUserToken;

// The logon session of `token`; false when it cannot be read.
bool LogonSessionOf(HANDLE token, LUID& session)
{
    TOKEN_STATISTICS statistics;
    DWORD size = 0;
    // AuthenticationId is the token's logon session. Comparing it is how the shell's token is
    // matched to the linked token.
    if (!GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &size))
        return false;
    session = statistics.AuthenticationId;
    return true;
}

// A new impersonation-level copy of `token` for impersonating and querying; null on failure.
HANDLE ImpersonationCopy(HANDLE token)
{
    HANDLE copy = nullptr;
    // The copy carries only impersonate and query rights, at the SecurityImpersonation level that
    // the linked token may lack. The caller closes it.
    if (!DuplicateTokenEx(token, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation, TokenImpersonation,
                          &copy))
        return nullptr;
    return copy;
}

// The token of the process that owns the shell window, when it belongs to `session`.
HANDLE ShellTokenOfSession(const LUID& session)
{
    HWND shell = GetShellWindow();
    DWORD processId = 0;
    if (!shell || !GetWindowThreadProcessId(shell, &processId) || processId == 0)
        return nullptr;
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return nullptr;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw))
        return nullptr;
    ScopedHandle token(raw);
    LUID shellSession;
    // LUID has no equality operator, so both halves are compared. A shell running in any other
    // logon session gives null.
    if (!LogonSessionOf(token.get(), shellSession) || shellSession.LowPart != session.LowPart
        || shellSession.HighPart != session.HighPart)
        return nullptr;
    return ImpersonationCopy(token.get());
}

} // namespace

HANDLE SystemUnelevatedUserToken()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return nullptr;
    ScopedHandle process(raw);
    TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeDefault;
    DWORD size = 0;
    // Only a fully elevated split token has a linked unelevated token. A default or limited
    // elevation type returns null here.
    if (!GetTokenInformation(process.get(), TokenElevationType, &elevation, sizeof elevation, &size)
        || elevation != TokenElevationTypeFull)
        return nullptr;
    TOKEN_LINKED_TOKEN linked = {};
    if (!GetTokenInformation(process.get(), TokenLinkedToken, &linked, sizeof linked, &size) || !linked.LinkedToken)
        return nullptr;
    // Owns the linked token, so it is closed on every way out, including after a copy is made from
    // it.
    ScopedHandle linkedToken(linked.LinkedToken);
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    TOKEN_TYPE type = TokenImpersonation;
    // A primary linked token, or one at impersonation level or higher, is copied directly. An
    // identification-level token falls through to the search through the user's shell.
    if (GetTokenInformation(linkedToken.get(), TokenType, &type, sizeof type, &size)
        && (type == TokenPrimary
            || (GetTokenInformation(linkedToken.get(), TokenImpersonationLevel, &level, sizeof level, &size)
                && level >= SecurityImpersonation)))
        return ImpersonationCopy(linkedToken.get());
    LUID session;
    if (!LogonSessionOf(linkedToken.get(), session))
        return nullptr;
    return ShellTokenOfSession(session);
}

HANDLE OpenUnelevatedUserToken()
{
    return g_source();
}

void SetUserTokenSource(UserTokenSource source)
{
    g_source = source ? source : SystemUnelevatedUserToken;
}

ImpersonationScope::ImpersonationScope(HANDLE token)
{
    if (!token)
        return;
    HANDLE previous = nullptr;
    // The TRUE argument checks access against the process's own context. A false answer means
    // there is no earlier token to put back, so m_previous stays null.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &previous))
        m_previous = previous;
    if (!SetThreadToken(nullptr, token)) {
        m_error = GetLastError();
        m_failed = true;
        // The destructor does nothing when m_active is false, so the earlier token is closed here.
        if (m_previous)
            CloseHandle(m_previous);
        m_previous = nullptr;
        return;
    }
    m_active = true;
}

ImpersonationScope::~ImpersonationScope()
{
    if (!m_active)
        return;
    // Back to the thread's own impersonation, or to the process's token.
    if (!SetThreadToken(nullptr, m_previous))
        RevertToSelf();
    if (m_previous)
        CloseHandle(m_previous);
}
