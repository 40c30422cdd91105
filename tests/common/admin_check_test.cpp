// IsUserAdministrator: Wine's user is an administrator; a thread impersonating a token whose
// Administrators group is deny-only is not, and reverting gives the process token back.
#include <windows.h>

#include <gtest/gtest.h>

#include "admin_check.h"

namespace {

// Impersonates, on this thread, the process token or a restricted copy of it with the
// Administrators group disabled; reverts to the process token at the end of scope.
class ScopedImpersonation {
public:
    explicit ScopedImpersonation(bool disableAdministrators)
    {
        HANDLE process = nullptr, source = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                              &process)) {
            ADD_FAILURE() << "OpenProcessToken: " << GetLastError();
            return;
        }
        source = process;
        HANDLE restricted = nullptr;
        BYTE sidBuffer[SECURITY_MAX_SID_SIZE];
        DWORD sidSize = sizeof sidBuffer;
        if (disableAdministrators) {
            SID_AND_ATTRIBUTES disabled = {sidBuffer, 0};
            if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sidBuffer, &sidSize)
                || !CreateRestrictedToken(process, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted))
                ADD_FAILURE() << "CreateRestrictedToken: " << GetLastError();
            source = restricted;
        }
        HANDLE impersonation = nullptr;
        if (source
            && DuplicateTokenEx(source, TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE, nullptr,
                                SecurityImpersonation, TokenImpersonation, &impersonation)) {
            m_active = SetThreadToken(nullptr, impersonation) != FALSE;
            if (!m_active)
                ADD_FAILURE() << "SetThreadToken: " << GetLastError();
            CloseHandle(impersonation);
        } else {
            ADD_FAILURE() << "DuplicateTokenEx: " << GetLastError();
        }
        if (restricted)
            CloseHandle(restricted);
        CloseHandle(process);
    }

    ~ScopedImpersonation()
    {
        if (m_active)
            RevertToSelf();
    }

    ScopedImpersonation(const ScopedImpersonation&) = delete;
    ScopedImpersonation& operator=(const ScopedImpersonation&) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// True when this thread impersonates a token.
bool ThreadHasToken()
{
    HANDLE token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return false;
    CloseHandle(token);
    return true;
}

TEST(AdminCheckTest, WinesUserIsAnAdministrator)
{
    ASSERT_FALSE(ThreadHasToken());
    EXPECT_TRUE(IsUserAdministrator());
}

TEST(AdminCheckTest, FollowsTheThreadsImpersonationToken)
{
    const struct { const char* label; bool disableAdministrators; bool expected; } cases[] = {
        {"own token impersonated", false, true},
        {"Administrators deny-only", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            ScopedImpersonation impersonation(c.disableAdministrators);
            ASSERT_TRUE(impersonation.active());
            ASSERT_TRUE(ThreadHasToken());
            EXPECT_EQ(c.expected, IsUserAdministrator());
        }
        EXPECT_FALSE(ThreadHasToken()) << "reverted";
        EXPECT_TRUE(IsUserAdministrator()) << "the process token again";
    }
}

} // namespace
