// Event-log backup: stale file removed, privileges enabled around the backup, no partial file.
#include "event_log_backup.h"

#include <stdio.h>

#include <string>

#include "collection_task.h"
#include "gathered_file_removal.h"
#include "privileges.h"
#include "run_folder.h"

namespace {

const EventLogCalls kSystemCalls = { OpenEventLogA, BackupEventLogA, CloseEventLog };
const EventLogCalls* g_eventLogCalls = &kSystemCalls;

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
    // Reading the Security log needs the security privilege, writing a backup the backup
    // privilege; a privilege the user does not hold is left out.
    ScopedPrivileges privileges({SE_BACKUP_NAME, SE_SECURITY_NAME});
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
