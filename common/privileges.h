// Privileges of the process enabled for one scope: the backup, restore and take-ownership
// privileges that let an administrator open, and take over, an object whose access list keeps
// administrators out. What the scope enabled is switched off again when it ends.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "scoped_handles.h"

class ScopedPrivileges {
public:
    // Enables each privilege named (as "SeBackupPrivilege") that the process holds. One the
    // process does not hold is left out (traced by SetPrivilege); the open that needs it then
    // fails on its own.
    explicit ScopedPrivileges(std::initializer_list<const char*> names);
    ~ScopedPrivileges();
    ScopedPrivileges(const ScopedPrivileges&) = delete;
    ScopedPrivileges& operator=(const ScopedPrivileges&) = delete;

private:
    ScopedHandle m_token;
    std::vector<std::string> m_enabled;   // enabled here, not before
};

// The three privileges an administrator's reset of an object's security needs.
#define RESET_PRIVILEGES { SE_BACKUP_NAME, SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME }
