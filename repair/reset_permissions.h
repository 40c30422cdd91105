// The permissions reset: after the user agrees, the install folder and the maker's registry
// key get the access list of AlterAcls, each with a box that tells the outcome. An install
// folder that must not be opened to the client's users (a drive root, a system folder, no
// folder at all) is refused and left as it is.
#pragma once
#include <windows.h>
#include <aclapi.h>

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

// Judges `folder` (a full path) as the target of the reset.
InstallFolderProblem CheckInstallFolder(const char* folder);

// The tool of the main dialog's permissions button (administrators only).
void ResetPermissions();

// AlterAcls on one object, then "Success" or "Error" box naming it; returns AlterAcls' result.
bool ResetObjectAcl(const char* objectName, SE_OBJECT_TYPE type);
