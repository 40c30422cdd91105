// The program's file acts, each checked on the handle it goes through: opening an entry as
// itself in a stated place (exactly the path named, inside a folder, inside the Windows folder
// or the run folder) with its kind, final path and number of names read on the handle;
// creating a new file; reading at an offset; writing everything asked (a short write is a full
// disk); renaming with an explicit choice about replacing; deleting and flushing through the
// handle. A failure names its step and carries the system's code.
#pragma once
#include <windows.h>

#include <string>

#include "scoped_handles.h"

// A failed step: what was being done ("Opening C:\x.log") and the system's code.
struct FileFailure {
    std::string step;
    DWORD code = ERROR_SUCCESS;

    explicit operator bool() const { return code != ERROR_SUCCESS; }
    // "<step>\n\nError code <n>: <system text>".
    std::string Text() const;
};

// Where an entry opened by name must turn out to be, as its final path read on the handle says.
struct FilePlace {
    enum class Rule {
        AsNamed,   // whatever the name leads to, links followed: a file the person picked
        Exactly,   // the entry itself (no link), and its final path is the path named
        Inside,    // the entry itself (no link), and its final path lies inside `folder`
    };
    Rule rule = Rule::Exactly;
    std::string folder;   // Inside: the full long form of the folder

    static FilePlace AsNamed();
    static FilePlace Exactly();
    static FilePlace InsideFolder(const std::string& folder);
    static FilePlace InsideWindowsFolder();
    static FilePlace InsideRunFolder();   // the active run folder (run_folder.h)
};

// Why a checked open refused an entry it could open.
enum class EntryRefusal {
    None,
    Link,           // a symbolic link, junction or other reparse point
    SeveralNames,   // a file with more than one name (hard links)
    Elsewhere,      // its final path is not where it was named
    WrongKind,      // a folder where a file was asked for, or the other way round
};

// The plain words for a refusal: "it is a link", "it has more than one name", "it is not in
// the folder it was listed from", "it is not a file".
const char* RefusalText(EntryRefusal refusal);

// An entry opened through OpenChecked, with what its handle said about it.
struct CheckedEntry {
    ScopedHandle handle;
    std::string finalPath;          // empty for an entry opened AsNamed
    DWORD attributes = 0;
    DWORD links = 0;                // its number of names
    unsigned long long size = 0;    // files: the end of file when opened
    EntryRefusal refusal = EntryRefusal::None;
    FileFailure failure;            // the open's or a query's failure; ERROR_FILE_INVALID for a refusal
};

enum class EntryKind { File, Folder };

// Opens `path` with `access` and `share` (plus reading attributes and, for a folder, listing)
// and checks what the handle is on against `place` and `kind`; a file with more than one name
// is refused unless `place` is AsNamed. `flags` are added to the open (FILE_FLAG_SEQUENTIAL_SCAN,
// say). On a refusal or failure nothing is held.
void OpenChecked(const std::string& path, const FilePlace& place, EntryKind kind, DWORD access, DWORD share,
                 DWORD flags, CheckedEntry& entry);

// Creates the file `path` new (never opened where anything, a link included, already is) with
// `access` (DELETE is added) and `share`, and checks that its final path is `path`'s full long
// form; one that landed elsewhere is deleted through its handle and refused. Nothing is held
// on failure.
void CreateNewChecked(const std::string& path, DWORD access, DWORD share, DWORD flags, CheckedEntry& entry);

// The allocation-free forms, for code that runs after a processor fault (the crash reporter),
// when the heap may be broken and the loader lock held: they allocate, format and load nothing.
// Each path is compared as given with the final path read on the handle, so it must be a full
// long form. A failure is the system's code, or a refusal with ERROR_FILE_INVALID.
struct PlainFailure {
    DWORD code = ERROR_SUCCESS;
    EntryRefusal refusal = EntryRefusal::None;
};

// Opens the folder `folder` as itself (a link is not followed but refused) with `access` plus
// reading attributes, and checks on the handle that it is a folder whose final path is `folder`.
// False, nothing held, on failure or refusal.
bool OpenFolderExactly(const char* folder, DWORD access, ScopedHandle& handle, PlainFailure& failure);

// Creates the file `path` new (never opened where anything, a link included, already is) with
// `access` (DELETE is added), `share` and `security` (its own access list; null for the
// inherited one), and checks that its final path is `path`: one that landed elsewhere, through
// a link swapped in above it, is deleted through its handle and refused. False, nothing held,
// on failure or refusal.
bool CreateNewExactly(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                      ScopedHandle& handle, PlainFailure& failure);

// The full path of what `handle` is open on, as the file system names it now, without the
// "\\?\" prefix; empty when it cannot be told.
std::string FinalPath(HANDLE handle);

// Whether the final path of `handle` is `expected` (a full long form), case ignored. The first
// form allocates nothing (the crash reporter uses it after a fault).
bool HasFinalPath(HANDLE handle, const char* expected);
bool HasFinalPath(HANDLE handle, const std::string& expected);

// Whether the full path `path` lies below the folder `folder` (case ignored).
bool IsInsideFolder(const std::string& path, const std::string& folder);

// `name` in the system folder, or in the Windows folder; empty when it does not fit MAX_PATH.
std::string SystemFolderFile(const char* name);
std::string WindowsFolderFile(const char* name);

// Reads up to `count` bytes at `offset`, going on after short reads until `count` or the end of
// the file; `got` tells how many came. False with the system's last error.
bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD count, DWORD& got);

// Writes all `count` bytes at the file pointer. A write that stores fewer without an error is a
// full disk: the last error is then ERROR_DISK_FULL.
bool WriteAll(HANDLE file, const void* data, DWORD count);

// Whether a rename may take the place of an entry already at the new name.
enum class Replace { Never, Existing };

// Renames what `handle` is open on (opened with DELETE) to the full path `newPath` on the same
// volume; the entry renamed is the one the handle is on, whatever its old name leads to now.
// The last error is the system's.
bool RenameThroughHandle(HANDLE handle, const char* newPath, Replace replace);

// Gives the file open as `file` (with DELETE access) the name `name` inside the folder open as
// `folder`: the name is looked up in that very folder, never through a path, so a link put in
// place of the folder or above it since it was opened redirects nothing. The Win32 error code,
// ERROR_SUCCESS when renamed.
DWORD RenameIntoFolder(HANDLE file, HANDLE folder, const std::string& name, Replace replace);

// The settable part of `attributes` (what SetFileAttributes and FileBasicInfo accept), or
// FILE_ATTRIBUTE_NORMAL when nothing of it is left.
DWORD SettableAttributes(DWORD attributes);

// Deletes what `handle` is open on, with the disposition set on the handle: a link goes as a
// link, a folder only when it is empty. A read-only entry with one name is made writable first
// and gets its attributes back when it stays. A read-only file with more than one name keeps
// its attribute (it belongs to the file, which its other names share): its name is deleted
// where the system can ignore the attribute for one deletion, else it is refused with
// ERROR_ACCESS_DENIED. The last error is the failing call's.
bool DeleteThroughHandle(HANDLE handle);

// Writes what the system holds of the file to the disk. False with the system's last error.
bool FlushThroughHandle(HANDLE handle);
