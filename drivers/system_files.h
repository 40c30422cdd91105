// Driver files in the system directory: their full paths, whether they exist, adding those
// that exist to a removal list, and copying driver files into the Drivers folder and deleting
// them from it. Driver files live in the native system folder (NativeSystemFolder: the real
// System32 also for this 32-bit program on 64-bit Windows).
#pragma once
#include <windows.h>

#include "removal_list.h"

// The system directory of this process + "\" + `relative` into `path` (MAX_PATH bytes); false
// when it does not fit. For the program's own 32-bit libraries (COM servers), not driver files.
bool SystemFilePath(const char* relative, char* path);

// Adds the file `path` to `list` when it exists (folders are left out).
RemovalList CollectExistingFile(RemovalList list, int modelId, const char* path);

// CollectExistingFile for a path relative to the native system folder ("Drivers\x.sys").
RemovalList CollectSystemFile(RemovalList list, int modelId, const char* relative);

// True when "Drivers\<name>" of the native system folder opens for reading (read, write and
// delete shared); the file is closed at once.
bool SystemDriverExists(const char* name);

// Copies the file `source` into "Drivers" of the native system folder under its own file name,
// replacing a file of that name; false (traced, with the last error saying why) when the copy
// failed.
bool CopyToSystemDrivers(const char* source);

// Deletes "Drivers\<relative>" of the native system folder; `relative` may climb out of the
// Drivers folder ("..\dcsb500.dll"). False when the delete failed.
bool DeleteFromSystemDrivers(const char* relative);
