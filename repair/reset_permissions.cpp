// ResetPermissions, ResetObjectAcl and the check that keeps the reset away from drive roots,
// system folders and links.
#include "reset_permissions.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "alter_acls.h"
#include "checked_file.h"
#include "folder_acl_reset.h"
#include "folder_tree.h"
#include "system_facts.h"
#include "wellknown_paths.h"
#include "windows_error.h"

namespace {

const char kQuestion[] = "Are you sure that you wish to reset the file and registry permissions "
                         "of the Velmora Software?";

// Folders whose permissions belong to the system or to one user: opening them (or a folder
// above them) to every user would let any user change what others, or the system, run.
const int kSystemFolders[] = {
    CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DOCUMENTS,
    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_STARTUP, CSIDL_PROFILE,
    CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,
    CSIDL_STARTUP,
};

bool SameFolder(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

std::vector<std::string> SystemFolders()
{
    std::vector<std::string> folders;
    char path[MAX_PATH];
    for (int csidl : kSystemFolders) {
        if (SUCCEEDED(CurrentSystemFacts().getShellFolder(csidl, SHGFP_TYPE_CURRENT, path)) && path[0])
            folders.push_back(LongFullPath(path));
    }
    typedef UINT (WINAPI *GetFolder)(LPSTR, UINT);
    const GetFolder systemCalls[] = {
        GetWindowsDirectoryA, GetSystemWindowsDirectoryA, GetSystemDirectoryA, GetSystemWow64DirectoryA,
    };
    for (GetFolder call : systemCalls) {
        const UINT length = call(path, sizeof path);
        if (length > 0 && length < sizeof path)
            folders.push_back(LongFullPath(path));
    }
    return folders;
}

bool IsSystemFolder(const std::string& folder)
{
    if (IsInsideFolder(folder, FilePlace::InsideWindowsFolder().folder))
        return true;
    for (const std::string& system : SystemFolders()) {
        if (SameFolder(folder, system) || IsInsideFolder(system, folder))
            return true;
    }
    return false;
}

// `what` names the folder in the box: "install folder" or "data folder".
void ShowRefusal(const char* what, const char* folder, InstallFolderProblem problem)
{
    const char* reason = "is a system folder.";
    if (problem == INSTALL_FOLDER_NOT_A_FOLDER)
        reason = "does not exist or is not a folder.";
    else if (problem == INSTALL_FOLDER_LINK)
        reason = "is reached through a link to another place.";
    else if (problem == INSTALL_FOLDER_DRIVE_ROOT)
        reason = "is the root of a drive.";
    char text[4096];
    snprintf(text, sizeof text, "The %s '%s' %s Its permissions were not changed.", what, folder,
             reason);
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONSTOP);
}

// The "Success" or "Error" box of one object; `linksLeft` entries inside it kept their lists.
void ShowResult(const char* objectName, bool reset, unsigned linksLeft)
{
    char text[4096];
    if (reset)
        snprintf(text, sizeof text, "Successfully reset ACLs on object '%s'.", objectName);
    else
        snprintf(text, sizeof text, "Failed to reset ACLs on object '%s'.", objectName);
    std::string message = text;
    if (linksLeft == 1) {
        message += "\n\n1 item was left as it was because it is a link.";
    } else if (linksLeft > 1) {
        snprintf(text, sizeof text, "\n\n%u items were left as they were because they are links.", linksLeft);
        message += text;
    }
    if (reset)
        MessageBoxA(nullptr, message.c_str(), "Success", MB_OK);
    else
        MessageBoxA(nullptr, message.c_str(), "Error", MB_OK | MB_ICONSTOP);
}

// The box for a folder the reset could not open: the system's words for `error`.
void ShowNotOpened(const char* what, const char* folder, DWORD error)
{
    std::string reason = SystemErrorText(error);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r' || reason.back() == '\n'))
        reason.pop_back();
    if (reason.empty())
        reason = "error " + std::to_string(error);
    if (reason.back() != '.')
        reason += '.';
    char text[4096];
    snprintf(text, sizeof text, "The %s '%s' could not be opened: %s Its permissions were not changed.", what, folder,
             reason.c_str());
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONSTOP);
}

// Resets `folder` and what it holds after CheckInstallFolder, or shows why it was refused.
void ResetFolder(const char* what, const char* folder, UsersAccess users)
{
    InstallFolderProblem problem = CheckInstallFolder(folder);
    if (problem == INSTALL_FOLDER_OK) {
        const FolderResetOutcome outcome = ResetFolderTreeAcls(folder, users);
        if (outcome.result == FOLDER_RESET_NOT_OPENED) {
            ShowNotOpened(what, folder, outcome.error);
            return;
        }
        if (outcome.result == FOLDER_RESET_DONE || outcome.result == FOLDER_RESET_FAILED) {
            ShowResult(folder, outcome.result == FOLDER_RESET_DONE, outcome.linksLeft);
            return;
        }
        problem = outcome.result == FOLDER_RESET_ELSEWHERE ? INSTALL_FOLDER_LINK : INSTALL_FOLDER_NOT_A_FOLDER;
    }
    ShowRefusal(what, folder, problem);
}

// True when the client keeps its data in the common data folder, shared by every user
// (MultiUserMode 0), rather than in the user's own profile.
bool DataFolderIsShared(const char* dataFolder)
{
    char common[MAX_PATH];
    GetWellKnownPath(PATH_COMMON_DATA_DIR, common, sizeof common);
    return SameFolder(LongFullPath(dataFolder), LongFullPath(common));
}

} // namespace

InstallFolderProblem CheckInstallFolder(const char* folder)
{
    const std::string normalized = LongFullPath(folder);
    if (PathIsRootA(normalized.c_str()) || PathIsUNCServerShareA(normalized.c_str())
        || PathIsUNCServerA(normalized.c_str()))
        return INSTALL_FOLDER_DRIVE_ROOT;
    const DWORD attributes = GetFileAttributesA(normalized.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A folder that is there but will not say what it is (its list keeps the administrators
        // out) is for the reset to open, with its privileges, or to report why it could not.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return INSTALL_FOLDER_NOT_A_FOLDER;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return INSTALL_FOLDER_NOT_A_FOLDER;
    }
    // The reset would change wherever a link leads, which the checks below cannot see.
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        || HasLinkAbove(normalized.c_str()))
        return INSTALL_FOLDER_LINK;
    if (IsSystemFolder(normalized))
        return INSTALL_FOLDER_SYSTEM;
    return INSTALL_FOLDER_OK;
}

bool ResetObjectAcl(const char* objectName, SE_OBJECT_TYPE type, UsersAccess users)
{
    const bool reset = AlterAcls(objectName, type, users);
    ShowResult(objectName, reset, 0);
    return reset;
}

std::vector<PermissionTarget> PermissionResetTargets()
{
    std::vector<PermissionTarget> targets;
    char folder[MAX_PATH];
    GetWellKnownPath(PATH_INSTALL_DIR, folder, sizeof folder);
    targets.push_back({"install folder", folder, SE_FILE_OBJECT, USERS_READ_EXECUTE});
    targets.push_back({"maker's key", MAKER_REGISTRY_OBJECT, SE_REGISTRY_KEY, USERS_READ_EXECUTE});
    char dataFolder[MAX_PATH];
    GetWellKnownPath(PATH_DATA_DIR, dataFolder, sizeof dataFolder);
    if (DataFolderIsShared(dataFolder))
        targets.push_back({"data folder", dataFolder, SE_FILE_OBJECT, USERS_MODIFY});
    return targets;
}

void ResetPermissions()
{
    if (MessageBoxA(nullptr, kQuestion, "Confirmation", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    // Each object is reset whatever became of the one before.
    for (const PermissionTarget& target : PermissionResetTargets()) {
        if (target.type == SE_FILE_OBJECT)
            ResetFolder(target.what, target.name.c_str(), target.users);
        else
            ResetObjectAcl(target.name.c_str(), target.type, target.users);
    }
}
