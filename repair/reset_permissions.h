// The permissions reset: after the user agrees, the install folder and the maker's registry
// key get a list that lets every user read and run but only administrators change, and the
// client's shared data folder one that lets every user change its files; each object gets a
// box that tells the outcome. A folder that must not be opened to the client's users (a drive
// root, a system folder, a link, no folder at all) is refused and left as it is.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "alter_acls.h"
#include "product.h"

// The maker's key, in the form AlterAcls takes.
#define MAKER_REGISTRY_OBJECT "MACHINE\\Software\\" PRODUCT_BRAND_FOLDER

// Why an install folder may not be reset.
enum InstallFolderProblem {
    INSTALL_FOLDER_OK,
    INSTALL_FOLDER_NOT_A_FOLDER,   // missing, or a file
    INSTALL_FOLDER_LINK,           // the folder or one above it is a junction or symbolic link
    INSTALL_FOLDER_DRIVE_ROOT,     // "C:\", "\\server\share"
    INSTALL_FOLDER_SYSTEM,         // a system or profile folder, one above such a folder, or
                                   // anything inside the Windows folder
};

// Judges `folder` (a full path) as the target of the reset: the install folder or the data
// folder.
InstallFolderProblem CheckInstallFolder(const char* folder);

// One object the reset gives a list: a folder (reset with what it holds) or the maker's key.
struct PermissionTarget {
    const char* what;       // "install folder", "maker's key", "data folder"
    std::string name;       // the folder's full path, or the key in AlterAcls' form
    SE_OBJECT_TYPE type;    // SE_FILE_OBJECT or SE_REGISTRY_KEY
    UsersAccess users;      // what the Authenticated Users get
};

// The objects the reset changes, in its order: the install folder, the maker's key, and the
// data folder only when it is the common one.
std::vector<PermissionTarget> PermissionResetTargets();

// The tool of the main dialog's permissions button (administrators only). In order:
// - the install folder: Authenticated Users read and execute. The program runs the
//   calibration and remote-support programs, the driver installer and COM servers from it, so
//   a user who could write there could have them run as administrator;
// - the maker's key: Authenticated Users read, for the same reason ("InstallDir" is there);
// - the data folder, only when it is the common data folder shared by every user (the client
//   writes its database and logs there as the user, and nothing is run from it):
//   Authenticated Users modify. A data folder inside one user's profile is left alone, so that
//   no other user is let into it.
// Each folder and what it holds is reset through handles (ResetFolderTreeAcls): a folder that
// turns out to be reached through a link is refused as one, and the box of a folder counts the
// links and hard-linked files inside that kept their own lists.
void ResetPermissions();

// AlterAcls on one object, then "Success" or "Error" box naming it; returns AlterAcls' result.
bool ResetObjectAcl(const char* objectName, SE_OBJECT_TYPE type, UsersAccess users);
