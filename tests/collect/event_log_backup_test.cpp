// Event-log backups through a stand-in event log service that really writes its backups: a
// stale backup never survives, a failed backup leaves no file, the privileges are enabled
// during the backup and put back after; and on Wine's own service, whose backup writes nothing,
// the step ends quietly with no file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "event_log_backup.h"
#include "gather_fixture.h"
#include "run_folder.h"
#include "wellknown_paths.h"

namespace {

// An arbitrary non-null handle that FakeOpen hands out; FakeBackup fails for any other handle, so
// the code under test must pass the handle it got from the open straight to the backup.
HANDLE const kFakeLog = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x5eed));

// What the stand-in service does and saw.
struct FakeService {
    // When false, FakeOpen returns nullptr, so no backup and no close should follow.
    bool openWorks = true;
    // When false, FakeBackup still creates the file with partial content before returning FALSE,
    // so the code under test has to delete it.
    bool backupWorks = true;
    std::vector<std::string> opened;
    std::vector<std::string> backups;
    // One entry per backup call, recorded before the handle is checked, true only if both
    // privileges were enabled at that moment.
    std::vector<bool> privilegesEnabled;   // backup and security privileges, seen during a backup
    // One count per FakeClose; the tests expect exactly one close for each open that succeeded.
    int closed = 0;
} g_service;

// Builds a one-privilege set with PRIVILEGE_SET_ALL_NECESSARY and asks PrivilegeCheck whether the
// token has it enabled; returns false when the token cannot be opened.
bool PrivilegeEnabled(const char* name)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    LUID luid;
    LookupPrivilegeValueA(nullptr, name, &luid);
    PRIVILEGE_SET set = {1, PRIVILEGE_SET_ALL_NECESSARY, {{luid, 0}}};
    BOOL enabled = FALSE;
    PrivilegeCheck(token, &set, &enabled);
    CloseHandle(token);
    return enabled != FALSE;
}

// Attributes of 0 disable the privilege and SE_PRIVILEGE_ENABLED enables it; if the token cannot
// be opened, nothing changes.
void SetPrivilegeEnabled(const char* name, bool enabled)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return;
    TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, enabled ? static_cast<DWORD>(SE_PRIVILEGE_ENABLED) : 0u}}};
    LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid);
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

HANDLE WINAPI FakeOpen(LPCSTR server, LPCSTR log)
{
    // A null server is recorded as "<local>", so the expectation "<local> Application" shows that
    // the code under test opens the log on the local machine.
    g_service.opened.push_back(std::string(server ? server : "<local>") + " " + log);
    return g_service.openWorks ? kFakeLog : nullptr;
}

BOOL WINAPI FakeBackup(HANDLE log, LPCSTR file)
{
    g_service.backups.push_back(file);
    g_service.privilegesEnabled.push_back(PrivilegeEnabled(SE_BACKUP_NAME) && PrivilegeEnabled(SE_SECURITY_NAME));
    if (log != kFakeLog)
        return FALSE;
    // Like the real service: an existing file is never overwritten.
    HANDLE created = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    // Both strings are 12 bytes long, which matches the fixed write length below.
    const char* content = g_service.backupWorks ? "fresh backup" : "half a backu";
    WriteFile(created, content, 12, &written, nullptr);
    CloseHandle(created);
    return g_service.backupWorks;
}

BOOL WINAPI FakeClose(HANDLE)
{
    ++g_service.closed;
    return TRUE;
}

const EventLogCalls kFakeCalls = {FakeOpen, FakeBackup, FakeClose};

class EventLogBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_service is global and outlives each test, so it is reset here and each test starts
        // with open and backup working and nothing recorded.
        g_service = FakeService();
        SetEventLogCalls(&kFakeCalls);
    }
    // Clears the fake table after each test, so the next test starts without it.
    void TearDown() override { SetEventLogCalls(nullptr); }

    GatherEnvironment environment;
};

} // namespace

TEST_F(EventLogBackupTest, EachRunWritesAFreshBackupOverAStaleOne)
{
    // The three cases cover no earlier file, a stale writable file and a stale read-only file;
    // each must end up holding "fresh backup".
    const struct { const char* log; bool stale; bool readOnly; } cases[] = {
        {"Application", false, false},
        {"System", true, false},
        {"Security", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const std::string path = RunFilePath((std::string(c.log) + ".evt").c_str());
        if (c.stale) {
            WriteTextFile(path, "backup of an earlier run");
            if (c.readOnly)
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        EXPECT_TRUE(BackupEventLogFile(c.log));
        EXPECT_EQ("fresh backup", ReadTextFile(path));
        ASSERT_FALSE(g_service.backups.empty());
        EXPECT_EQ(path, g_service.backups.back());
        EXPECT_EQ("<local> " + std::string(c.log), g_service.opened.back());
    }
    // Three successful opens give three closes.
    EXPECT_EQ(3, g_service.closed);
}

TEST_F(EventLogBackupTest, AFailedBackupOrALogThatCannotBeOpenedLeavesNoFile)
{
    const std::string path = RunFilePath("Security.evt");
    WriteTextFile(path, "backup of an earlier run");
    g_service.openWorks = false;
    // The open fails, so no backup is attempted, yet the stale file must still be gone.
    EXPECT_FALSE(BackupEventLogFile("Security"));
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(g_service.backups.empty());

    g_service.openWorks = true;
    g_service.backupWorks = false;
    EXPECT_FALSE(BackupEventLogFile("Security"));
    EXPECT_FALSE(FileExists(path));
    // Only the second open succeeded, so there is one close; the file FakeBackup wrote before
    // failing must also be gone.
    EXPECT_EQ(1, g_service.closed);
}

TEST_F(EventLogBackupTest, PrivilegesAreEnabledForTheBackupAndPutBackAfter)
{
    // The process's own privilege state is saved and put back at the end, so later tests see it
    // unchanged.
    const bool backupBefore = PrivilegeEnabled(SE_BACKUP_NAME);
    const bool securityBefore = PrivilegeEnabled(SE_SECURITY_NAME);
    SetPrivilegeEnabled(SE_BACKUP_NAME, false);
    SetPrivilegeEnabled(SE_SECURITY_NAME, false);
    ASSERT_FALSE(PrivilegeEnabled(SE_BACKUP_NAME));
    EXPECT_TRUE(BackupEventLogFile("Application"));
    ASSERT_EQ(1u, g_service.privilegesEnabled.size());
    EXPECT_TRUE(g_service.privilegesEnabled[0]);
    // After the backup, the privileges must be disabled again rather than left on.
    EXPECT_FALSE(PrivilegeEnabled(SE_BACKUP_NAME));
    EXPECT_FALSE(PrivilegeEnabled(SE_SECURITY_NAME));
    SetPrivilegeEnabled(SE_BACKUP_NAME, backupBefore);
    SetPrivilegeEnabled(SE_SECURITY_NAME, securityBefore);
}

TEST_F(EventLogBackupTest, WinesServiceThatWritesNothingGivesNoFileAndNoFuss)
{
    // With the fakes removed, every log must report failure, and the stale file written for it
    // must not remain.
    SetEventLogCalls(nullptr);
    for (const char* log : {"Application", "System", "Security"}) {
        SCOPED_TRACE(log);
        const std::string path = RunFilePath((std::string(log) + ".evt").c_str());
        WriteTextFile(path, "backup of an earlier run");
        EXPECT_FALSE(BackupEventLogFile(log));
        EXPECT_FALSE(FileExists(path));
    }
}
