// Deleting a folder with everything in it, without ever going through a junction, symbolic
// link or other reparse point, and the path helpers the repair tools and the run folder share:
// joining within a MAX_PATH buffer, the full long form of a path, finding a link above a path,
// deleting a read-only file.
#pragma once
#include <windows.h>

#include <string>

// Deletes everything below `folder` and the folder itself; true only when the folder itself
// was removed. Read-only files and folders inside are deleted too. Each folder is listed
// through its own handle; each entry is opened as itself (a link is never followed), checked
// on its handle to be what the listing found (file, folder or link, and the very file listed)
// and still where it was found (its final path is its folder's and its name), and deleted
// through that handle, so that a folder swapped for a link while the walk runs cannot lead it
// elsewhere. A link found inside is removed as a link; what it points to is
// left alone. When `folder` is itself a link only the link is removed; when a folder above it
// is a link nothing is touched (false), and so when the folder's final path, read on its own
// handle, is not the full long form of `folder` (a folder above swapped for a link after the
// check: the handle is on whatever the link reached). Stops at the first entry that cannot be removed, that
// changed since the listing, or whose path would not fit MAX_PATH; what was deleted before stays
// deleted. An entry whose name the ANSI code page cannot spell exactly cannot be opened by name:
// it stays, with the folders holding it (so the result is false), and the walk goes on past it.
// A drive root is never deleted.
bool DeleteFolderTree(const char* folder);

// Writes `folder` + "\" + `name` into `path` (MAX_PATH bytes). False, with `path` empty, when
// the result would not fit: a cut path would name another file.
bool JoinPath(char* path, const char* folder, const char* name);

// The full, long form of `path` (GetFullPathName, then GetLongPathName where the path exists)
// without a closing backslash; a root keeps its own. `path` itself when it cannot be formed.
std::string LongFullPath(const char* path);

// True when one of the folders above `path` (below its root) is a reparse point, so that
// `path` lies wherever that link points.
bool HasLinkAbove(const char* path);

// DeleteFile, first clearing the read-only attribute when `attributes` (the file's, as found)
// has it; the attributes are put back when the file stays. The last error is DeleteFile's.
bool DeleteFileEvenReadOnly(const char* path, DWORD attributes);
