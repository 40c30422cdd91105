// Giving a file or registry key an access list that lets the client's users work again: full
// control for SYSTEM and the Administrators, and for the Authenticated Users either modify
// (read, write, execute, delete) or only read and execute. When the object's current list
// refuses the change, the Administrators take ownership first. Used by the permissions reset
// and the driver cleanup.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <string>

#include "printf_like.h"

// What the Authenticated Users get in a reset list.
enum UsersAccess {
    // Read, write, execute and delete; not the permissions or the owner. For what users write
    // as themselves (the client's data), and for the driver files and keys being deleted.
    USERS_MODIFY,
    // Files: list, read and run. Keys: read. For what the elevated program runs or trusts
    // (the install folder, the maker's key): no user may plant or change anything there.
    USERS_READ_EXECUTE,
};

// Replaces the access list of `objectName` with the list of BuildResetAcl. Names take the
// SetNamedSecurityInfo forms: a file path, or a key name starting with "MACHINE\" or
// "CURRENT_USER\"; `type` is SE_FILE_OBJECT or SE_REGISTRY_KEY. True when the new list was
// applied; every failure is traced with AclTrace only.
bool AlterAcls(const char* objectName, SE_OBJECT_TYPE type, UsersAccess users = USERS_MODIFY);

// AlterAcls for the key HKEY_LOCAL_MACHINE\`keyPath` of registry view `view` (KEY_WOW64_64KEY
// under WOW64): the list is set through a handle opened in that view, since the name-based
// call is redirected to the 32-bit view. The handle may also read the old list and list the
// subkeys, which Windows needs to pass the inherited entries on. Not through the AclCalls below.
bool AlterKeyAclsInView(const char* keyPath, REGSAM view);

// Writes security parts of the object open as `handle` (opened with WRITE_DAC, WRITE_OWNER as
// `what` needs), of that object alone: no name is looked up, and nothing is passed on to what
// lies inside a folder. PROTECTED_ / UNPROTECTED_DACL_SECURITY_INFORMATION in `what` set or
// clear the list's protection from inherited entries; `autoInherited` marks a list whose
// inherited entries were worked out by the caller. Through AclCalls::setKernelObjectSecurity.
// The Win32 error code, 0 on success.
DWORD SetHandleSecurity(HANDLE handle, SECURITY_INFORMATION what, PSID owner, PSID group, PACL dacl,
                        bool autoInherited = false);

// The entries an object inside a folder whose list is `parent` inherits from it: a file the
// entries meant for files, a folder those meant for folders and, to pass on further, those it
// passes on; each marked inherited. Null on failure (traced); freed with LocalFree.
PACL BuildInheritedAcl(PACL parent, bool folder);

// `acl` with the entries of `current` that are marked inherited (may be null; BuildInheritedAcl's
// list, say) appended after its own: an object's own entries followed by what it inherits.
// Null on failure (traced); freed with LocalFree.
PACL KeepInheritedEntries(PACL acl, PACL current);

// The list AlterAcls applies to an object of `type`, built from no previous list so that it
// replaces the old one completely, every entry inherited by subfolders and files (subkeys):
// SYSTEM and Administrators GENERIC_ALL, Authenticated Users `users`, no entry for Everyone.
// Null on failure (traced). The caller frees it with LocalFree.
PACL BuildResetAcl(SE_OBJECT_TYPE type, UsersAccess users = USERS_MODIFY);

// Compares the list `acl` of an object of `type` with what a reset with `users` gives it, by the
// rights each account ends up with (generic rights mapped for files or keys, denials taken
// off): SYSTEM and the Administrators must have full control of the object itself and the
// Authenticated Users at least `users`; no entry for Everyone, and no other account (the
// Authenticated Users included) may have more than `users`, on the object or passed on to what
// lies inside it through an entry of its own (what it inherits from above stays through a
// reset, and is not held against it). True when the list gives that; otherwise false, with
// `difference` saying in plain words what is not so (one clause, no full stop). A null list
// (every access granted) differs.
bool AclGivesResetAccess(PACL acl, SE_OBJECT_TYPE type, UsersAccess users, std::string& difference);

// Enables or disables one privilege (a name such as "SeTakeOwnershipPrivilege") in `token`,
// which needs TOKEN_ADJUST_PRIVILEGES. A call that succeeds without assigning the privilege
// counts as success. Failures are traced.
bool SetPrivilege(HANDLE token, const char* privilegeName, bool enable);

// Debugger output prefixed "AlterAcls: ", cut at 1024 characters.
void AclTrace(const char* format, ...) PRINTF_LIKE(1, 2);

// The calls through which AlterAcls and the resets through handles change security, so that
// tests can record what is applied and make them fail in ways the test system cannot (Wine
// grants every privilege and does not keep file access lists).
struct AclCalls {
    DWORD (WINAPI *setNamedSecurityInfo)(LPSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                                         PSID owner, PSID group, PACL dacl, PACL sacl);
    BOOL (WINAPI *adjustTokenPrivileges)(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
                                         DWORD bufferLength, PTOKEN_PRIVILEGES previousState,
                                         PDWORD returnLength);
    BOOL (WINAPI *setKernelObjectSecurity)(HANDLE handle, SECURITY_INFORMATION what,
                                           PSECURITY_DESCRIPTOR descriptor);
};

// The calls in force: the system's unless a test installed others.
const AclCalls& CurrentAclCalls();

// Installs `calls` (kept by pointer; nullptr restores the system's).
void SetAclCalls(const AclCalls* calls);
