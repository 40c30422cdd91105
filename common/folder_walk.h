// Walking a folder through handles: listing a folder through its own handle, opening each
// entry it lists as itself (a link is never followed) and checking on that handle that it is
// still the entry listed, in the place it was listed, before anything is done through it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// One entry of a folder as the listing through the folder's handle reports it.
struct FolderEntry {
    std::string name;
    DWORD attributes;
    LONGLONG fileId;
};

// The entries of the folder open as `folder` ("." and ".." left out), read through its handle,
// so that they are those of that very folder wherever its name now leads. Names are converted
// to the ANSI code page exactly, never by a best-fit or default character (which would name
// another entry, or none): an entry whose name cannot be spelt there is left out of `entries`
// and counted in `unspelt` when given, and the listing goes on. False when the listing fails.
bool ListThroughHandle(HANDLE folder, std::vector<FolderEntry>& entries, unsigned* unspelt = nullptr);

// Whether `handle` is open on the file with the identity `fileId`.
bool IsFile(HANDLE handle, LONGLONG fileId);

// The kind bits of an entry: a folder, a link (reparse point) or, with neither, a file.
const DWORD kEntryKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// Whether `attributes` are those of a folder that is no link (one to be walked into).
inline bool IsPlainFolder(DWORD attributes)
{
    return (attributes & kEntryKind) == FILE_ATTRIBUTE_DIRECTORY;
}

// The access that lists a folder, for an entry with `attributes` that is a plain folder to be
// walked into; 0 for anything else.
inline DWORD ListingFor(DWORD attributes)
{
    return IsPlainFolder(attributes) ? FILE_LIST_DIRECTORY : 0;
}

// Opens `path` as itself (a link is never followed) with `access` (listing included only when
// asked for: an open for changing the owner alone asks for nothing more), and checks on the handle that it is still what was found
// (a file, a folder or a link) and, when `expectedPath` is given, that its final path is that
// (case ignored). Its attributes go to `attributes`. Null, with ERROR_FILE_INVALID when it is
// not what was found, or the open's error.
HANDLE OpenEntryChecked(const char* path, DWORD foundAttributes, const std::string& expectedPath,
                        DWORD access, DWORD* attributes);

// OpenEntryChecked for an entry a listing found: also the very file listed (its identity).
HANDLE OpenListedEntry(const char* path, const FolderEntry& found, const std::string& expectedPath,
                       DWORD access, DWORD* attributes);
