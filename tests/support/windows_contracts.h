// Windows rules that Wine does not enforce, checked inside the test program: while a
// WindowsContracts object lives, a few of the test program's imports (its import address
// table) go through checks of the documented rule before the real call.
//
// Rules, each added where Wine was measured to be lenient:
// - Clipboard. Windows: after OpenClipboard(NULL), EmptyClipboard leaves the clipboard with no
//   owner and SetClipboardData then fails. Wine 8: SetClipboardData succeeds. Checked:
//   SetClipboardData after EmptyClipboard on a clipboard this thread opened without an owner
//   answers NULL with ERROR_CLIPBOARD_NOT_OPEN until CloseClipboard.
// - Read-only files. Windows: DeleteFile of a file with FILE_ATTRIBUTE_READONLY fails with
//   ERROR_ACCESS_DENIED whatever its access list grants, and resetting the access list leaves
//   the attribute. Wine 8: the attribute is the Unix write permission, which a new access list
//   rewrites, so the delete then succeeds. Checked: a file the test marks with MarkReadOnly
//   keeps the attribute (GetFileAttributesA reports it) until SetFileAttributesA clears it, and
//   DeleteFileA of it fails with ERROR_ACCESS_DENIED until then; so does setting the delete
//   disposition on a handle to it, until FileBasicInfo clears the attribute on a handle.
// - File access lists. Windows: a file whose access list denies the administrator DELETE and
//   FILE_WRITE_ATTRIBUTES cannot be deleted or have its attributes changed until a new list is
//   set. Wine 8: file access lists become Unix mode bits, which do not bind root, so the delete
//   goes through. Checked: a file the test marks with DenyDelete refuses DeleteFileA,
//   SetFileAttributesA, CreateFileA asking for DELETE or write access, and the delete
//   disposition on a handle, with ERROR_ACCESS_DENIED until SetNamedSecurityInfoA or
//   SetKernelObjectSecurity on a handle to it gives it an access list. A file the test marks
//   with DenyReadingSecurity (its list denies the administrator READ_CONTROL) answers
//   GetNamedSecurityInfoA, and GetSecurityInfo on a handle to it, with ERROR_ACCESS_DENIED
//   until either call gives it an owner: an owner may always read the security.
// - Passing a folder's list on. Windows: SetNamedSecurityInfo of a folder's list passes its
//   inheritable entries on to every file and folder below it, through hard links too (a hard
//   link is a name of its file, whose list it is). Wine 8: only the folder itself changes.
//   Checked: after SetNamedSecurityInfoA sets a folder's list, every file and folder found
//   below it by name (links to folders not entered) gets the inherited entries by the real
//   call (on Wine, the mode bits of the file, shared by all its names).
//   SetKernelObjectSecurity sets one object on both.
// - A key's list through a handle. Windows: SetSecurityInfo of a key's list reads the old list
//   and lists the subkeys, to pass inherited entries on, so a handle opened with WRITE_DAC
//   alone is refused. Wine 8: the list is set. Checked: SetSecurityInfo of a key's list
//   answers ERROR_ACCESS_DENIED unless the handle holds READ_CONTROL and
//   KEY_ENUMERATE_SUB_KEYS (the access the system keeps for the handle).
// - Security given at creation. Windows: a folder made by CreateDirectory with a security
//   descriptor keeps the owner and list given, and GetSecurityInfo on a handle to it reads them
//   back. Wine 8: the list becomes Unix mode bits, and what is read back is made up from them:
//   owned by the user Wine runs as, full control for SYSTEM and that user. Checked: after CreateDirectoryA with a descriptor,
//   GetSecurityInfo of the owner and/or list (SE_FILE_OBJECT) on a handle to that folder
//   answers the owner and list given, in a descriptor it allocates (freed with LocalFree), until
//   SetNamedSecurityInfoA or SetKernelObjectSecurity gives the folder another owner or list.
//   What the list lets a user do is asked of AccessCheck (UserAccessCheck), as for files.
// - A list that keeps the administrators out. Windows: an administrator's open of such an
//   entry is refused (ERROR_ACCESS_DENIED) but for its attributes, unless it is made with
//   FILE_FLAG_BACKUP_SEMANTICS while the backup privilege (for reading, the list included)
//   and the restore privilege (for writing, the list and owner included) are enabled; an open
//   for changing the owner alone passes with the take-ownership privilege enabled; once the
//   Administrators own it, an open for reading and changing the list passes (an owner may
//   always do both). The owner and list set on a handle are kept and read back as set.
//   Wine 8: lists are mode bits that do not bind root, and what is read back is made up from
//   them. Checked: an entry marked with DenyAdministrators refuses CreateFileA so, the
//   privileges asked of the token this thread acts with, until SetKernelObjectSecurity gives
//   it a list; GetSecurityInfo on a handle to it (or to one marked with KeepSecurity) answers
//   the owner and list last set through SetKernelObjectSecurity, starting from those given.
// - Acting as another user. Windows: while a thread impersonates a token, what it opens and
//   creates is checked against that token's rights, not the process's; a token of the
//   identification level (the linked token of an elevated process, handed out to a caller
//   without the trusted-computer-base privilege) opens nothing: ERROR_BAD_IMPERSONATION_LEVEL.
//   Wine 8: files are created as the process's Unix user whatever the thread impersonates,
//   and an identification token opens as well as any. Checked: CreateFileA while the thread
//   impersonates an identification token answers ERROR_BAD_IMPERSONATION_LEVEL; CreateFileA
//   creating an entry in a folder marked with DenyUserWrites answers ERROR_ACCESS_DENIED while
//   the thread impersonates a token that is no enabled member of the Administrators.
// Only calls made through the test program's own imports are checked (its code and the static
// libraries linked into it), not calls made inside system libraries.
#pragma once
#include <string>

class WindowsContracts {
public:
    WindowsContracts();    // patches the imports; one object at a time
    ~WindowsContracts();   // puts the real imports back and forgets the marks
    WindowsContracts(const WindowsContracts&) = delete;
    WindowsContracts& operator=(const WindowsContracts&) = delete;

    // Sets the read-only attribute of `path` and holds it there as Windows would.
    void MarkReadOnly(const std::string& path);

    // Makes `path` refuse deletion and attribute changes until it gets a new access list.
    void DenyDelete(const std::string& path);

    // Makes the security of `path` unreadable until it gets a new owner.
    void DenyReadingSecurity(const std::string& path);

    // Gives `path` a list that keeps the administrators out, with the owner and list `sddl`
    // ("O:...D:...") read back on its handles until they are set anew.
    void DenyAdministrators(const std::string& path, const std::string& sddl);

    // Keeps the owner and list of `path` (starting from `sddl`) as they are set on its handles.
    void KeepSecurity(const std::string& path, const std::string& sddl);

    // Lets no thread that acts as a non-administrator create entries in `folder`.
    void DenyUserWrites(const std::string& folder);

    // Whether the test program's import of `function` (as "SetClipboardData") is checked: an
    // import the program does not have cannot be.
    bool Checks(const char* function) const;
};
