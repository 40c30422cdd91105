// Backups of the system's event logs ("Application", "System", "Security") into the active run
// folder (run_folder.h) as "<log>.evt", for support staff to open in their own event viewer.
#pragma once
#include <windows.h>

// Backs the event log `logName` of this machine up into the run folder's "<logName>.evt".
// A file already at that name is deleted first (the system does not overwrite it); the
// backup and security privileges are enabled while the log is read, where the user holds them;
// a backup that fails leaves no file. Steps the collection's task once. True when a fresh
// backup file exists afterwards.
bool BackupEventLogFile(const char* logName);

// The event-log calls BackupEventLogFile makes, so that tests can stand in for an event log
// service that really writes backups (Wine's answers success and writes nothing).
struct EventLogCalls {
    HANDLE (WINAPI* openEventLog)(LPCSTR serverName, LPCSTR logName);
    BOOL (WINAPI* backupEventLog)(HANDLE eventLog, LPCSTR backupFileName);
    BOOL (WINAPI* closeEventLog)(HANDLE eventLog);
};

// The calls in force: the system's unless a test installed others.
const EventLogCalls& CurrentEventLogCalls();

// Installs `calls` (kept by pointer; nullptr restores the system's).
void SetEventLogCalls(const EventLogCalls* calls);
