// The folder that one run of the diagnostics writes its own files into (registry dumps,
// event-log backups, reports, the upload archive): made new for the run below the Windows
// folder's Temp under a name no one can foresee, open to SYSTEM and the Administrators alone,
// and removed through handles when the run ends.
#pragma once
#include <windows.h>

#include <string>

// The access list of a run folder for an administrator: owned by the Administrators,
// full control for SYSTEM and the Administrators, passed on to everything inside, nothing
// inherited from above.
extern const char kRunFolderSecurity[];

class RunFolder {
public:
    // Makes the folder and makes it the active one until it goes, when the one active before
    // is active again. ok() tells whether that worked; error() then says why not.
    RunFolder();
    // Removes the folder and everything in it through handles; a folder that cannot go yet (a
    // file inside still held by another handle) is left to RemoveLeftRunFolders.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    // Why the folder could not be made, with the system's code and text.
    const std::string& error() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
    std::string m_previous;
    HANDLE m_folder = INVALID_HANDLE_VALUE;   // held open without delete sharing: no rename
};

// The active run folder's path, or empty when no run folder is active.
std::string ActiveRunFolder();

// The path of `name` in the active run folder. Throws std::runtime_error when no run folder is
// active or the path would not fit MAX_PATH: a file the run writes has no other place.
std::string RunFilePath(const char* name);

// Removes, through handles, the run folders this process made that could not be removed when
// their run ended. True when none is left.
bool RemoveLeftRunFolders();

// Removes, through handles (DeleteFolderTree), the run folders in the Windows folder's Temp
// that no live run holds: those of instances that ended without removing theirs (a crash, a
// power cut). A live run holds its folder without delete sharing, so its folder cannot be
// opened for deletion and stays. Only names of the run folders' own form
// ("Supportal-{GUID}") are touched. Returns how many were removed.
unsigned RemoveGoneRunFolders();
