// Event-log backup: stale file removed, privileges enabled around the backup, no partial file.
#include "event_log_backup.h"

#include <stdio.h>

#include <string>

#include "collection_task.h"
#include "gathered_file_removal.h"
#include "run_folder.h"

namespace {

const EventLogCalls kSystemCalls = { OpenEventLogA, BackupEventLogA, CloseEventLog };
const EventLogCalls* g_eventLogCalls = &kSystemCalls;

// Enables the backup and security privileges of the process while it lives, where the user
// holds them, and puts back what it changed. Reading the Security log needs the security
// privilege; writing a backup needs the backup privilege.
class BackupPrivileges {
public:
    BackupPrivileges()
    {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_token)) {
            m_token = nullptr;
            return;
        }
        struct {
            TOKEN_PRIVILEGES head;
            LUID_AND_ATTRIBUTES more[1];
        } wanted = {};
        const char* names[] = { SE_BACKUP_NAME, SE_SECURITY_NAME };
        DWORD count = 0;
        for (const char* name : names) {
            LUID_AND_ATTRIBUTES& entry = count == 0 ? wanted.head.Privileges[0] : wanted.more[count - 1];
            if (LookupPrivilegeValueA(nullptr, name, &entry.Luid)) {
                entry.Attributes = SE_PRIVILEGE_ENABLED;
                ++count;
            }
        }
        wanted.head.PrivilegeCount = count;
        DWORD previousSize = 0;
        // A privilege the user does not hold is left out (ERROR_NOT_ALL_ASSIGNED); the previous
        // state then lists only what did change.
        m_adjusted = count > 0
            && AdjustTokenPrivileges(m_token, FALSE, &wanted.head, sizeof m_previous, &m_previous.head,
                                     &previousSize);
    }
    ~BackupPrivileges()
    {
        if (m_adjusted && m_previous.head.PrivilegeCount > 0)
            AdjustTokenPrivileges(m_token, FALSE, &m_previous.head, 0, nullptr, nullptr);
        if (m_token)
            CloseHandle(m_token);
    }
    BackupPrivileges(const BackupPrivileges&) = delete;
    BackupPrivileges& operator=(const BackupPrivileges&) = delete;

private:
    HANDLE m_token = nullptr;
    bool m_adjusted = false;
    struct {
        TOKEN_PRIVILEGES head;
        LUID_AND_ATTRIBUTES more[1];
    } m_previous = {};
};

} // namespace

const EventLogCalls& CurrentEventLogCalls()
{
    return *g_eventLogCalls;
}

void SetEventLogCalls(const EventLogCalls* calls)
{
    g_eventLogCalls = calls ? calls : &kSystemCalls;
}

bool BackupEventLogFile(const char* logName)
{
    StepCollectionTask();
    char fileName[MAX_PATH];
    snprintf(fileName, sizeof fileName, "%s.evt", logName);
    const std::string file = RunFilePath(fileName);
    const char* path = file.c_str();
    // The system refuses to overwrite a backup, and an old one would be sent as this one.
    if (!RemoveGatheredFile(path))
        return false;

    const EventLogCalls& calls = CurrentEventLogCalls();
    BackupPrivileges privileges;
    HANDLE log = calls.openEventLog(nullptr, logName);
    if (!log)
        return false;
    const BOOL backedUp = calls.backupEventLog(log, path);
    calls.closeEventLog(log);
    if (!backedUp) {
        RemoveGatheredFile(path);
        return false;
    }
    // Success is not proof: an event log service may answer it without writing anything.
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
