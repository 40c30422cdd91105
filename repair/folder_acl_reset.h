// Resetting the access list of a folder and of everything inside it through handles: the
// folder opened as itself and checked on its handle to be the folder asked for, its list set
// on that handle alone, and its contents walked through handles as the tree deletion walks
// them, each entry getting what it inherits from the new list. Links and files with more than
// one link keep their lists: the list of what they reach belongs to something else. The
// backup, restore and take-ownership privileges are enabled while it runs, and an entry whose
// list keeps the administrators out is taken over by them through a handle first.
#pragma once
#include <windows.h>

#include "alter_acls.h"

// What a reset of a folder tree came to.
enum FolderResetResult {
    FOLDER_RESET_DONE,       // the folder and everything inside it (but what was left) reset
    FOLDER_RESET_NOT_A_FOLDER,  // missing, a file or a link: nothing changed
    FOLDER_RESET_ELSEWHERE,  // the folder reached is not the one asked for (a link on the way
                             // since it was checked): nothing changed
    FOLDER_RESET_NOT_OPENED, // the folder could not be opened (or its attributes read): `error`
                             // says why; nothing changed
    FOLDER_RESET_FAILED,     // an entry could not be opened, checked or reset (traced)
};

struct FolderResetOutcome {
    FolderResetResult result = FOLDER_RESET_FAILED;
    unsigned linksLeft = 0;   // links and files with other links, left with their own lists
    DWORD error = ERROR_SUCCESS;   // the system's code for FOLDER_RESET_NOT_OPENED
};

// Gives `folder` (a full path) the list BuildResetAcl(SE_FILE_OBJECT, `users`) followed by the
// entries it inherits from the list of the folder above (worked out from that list, read on a
// handle of that folder: what the folder itself carries as inherited is dropped, so an entry
// forged with the inherited mark is not kept), and every file and folder inside the entries
// that list passes on (their old lists replaced). An entry that refuses the open for its list
// to the administrators gets the Administrators as its owner through a handle opened for
// that, then its list. A link inside (junction, symbolic link) is
// never entered and keeps its list; so does a file with more than one link (a hard link's
// list is its file's, which may lie anywhere on the volume); each is traced and counted. The
// walk goes on past an entry that fails; the result then says so.
FolderResetOutcome ResetFolderTreeAcls(const char* folder, UsersAccess users);
