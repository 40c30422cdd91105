// Deleting through a handle: opening an entry for deletion as itself (a link is never
// followed); the deletion, renaming and final path on that handle are the checked file acts.
#pragma once
#include <windows.h>

#include "checked_file.h"

// Opens `path` for deletion: the link itself when it is one (never what it points to),
// shared so that other handles do not stop the open; a folder (`folder`) also for listing.
// INVALID_HANDLE_VALUE when it cannot be opened, with the last error set.
HANDLE OpenForDeletion(const char* path, bool folder);

// Opens the file at `path` for deletion as OpenForDeletion does; a link there is opened itself,
// whatever it points to. A real folder there is refused with ERROR_ACCESS_DENIED, as DeleteFile
// refuses it; nothing there leaves ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND as the last error.
HANDLE OpenFileForDeletion(const char* path);
