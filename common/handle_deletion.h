// Deleting through a handle: opening an entry for deletion as itself (a link is never
// followed), reading the path the file system gives what a handle is open on, renaming and
// deleting through the handle, read-only entries included.
#pragma once
#include <windows.h>

#include <string>

// The settable part of `attributes` (what SetFileAttributes and FileBasicInfo accept), or
// FILE_ATTRIBUTE_NORMAL when nothing of it is left.
DWORD SettableAttributes(DWORD attributes);

// Opens `path` for deletion: the link itself when it is one (never what it points to),
// shared so that other handles do not stop the open; a folder (`folder`) also for listing.
// INVALID_HANDLE_VALUE when it cannot be opened, with the last error set.
HANDLE OpenForDeletion(const char* path, bool folder);

// Opens the file at `path` for deletion as OpenForDeletion does; a link there is opened itself,
// whatever it points to. A real folder there is refused with ERROR_ACCESS_DENIED, as DeleteFile
// refuses it; nothing there leaves ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND as the last error.
HANDLE OpenFileForDeletion(const char* path);

// The full path of what `handle` is open on, as the file system names it now, without the
// "\\?\" prefix; empty when it cannot be told.
std::string FinalPath(HANDLE handle);

// Renames what `handle` is open on (opened with DELETE) to the full path `newPath` on the same
// volume, never over an existing entry: the entry renamed is the one the handle is on, whatever
// its old name leads to now. The last error is the system's.
bool RenameThroughHandle(HANDLE handle, const char* newPath);

// Deletes what `handle` is open on, with the disposition set on the handle: a link goes as a
// link, a folder only when it is empty. A read-only entry is made writable first and gets its
// attributes back when it stays. The last error is the failing call's.
bool DeleteThroughHandle(HANDLE handle);
