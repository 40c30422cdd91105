// The file catalogue: the program-wide list of files that may be sent to support staff. The
// collection run rebuilds it from a fixed table of categories, the Send Files dialog shows it,
// sets the send flags and adds files through AddMatchingFiles, and the run sends the flagged
// entries in catalogue order.
#pragma once

#include <string>
#include <vector>

#include "checked_file.h"

// Where an entry's file was found, which decides how it is read when it is packed.
enum class FileOrigin {
    ListedFolder,   // listed from a folder (the client's work, data and flight-data folders, which
                    // users can write): read only as itself, one name, inside the folder listed
    PickedByUser,   // picked by the person at the keyboard in Additional File(s): read as chosen
    RunFolder,      // written by the run into its own folder, where no user writes: read as named
};

struct CatalogueEntry {
    bool send;                  // whether the file is to be sent
    unsigned long long size;    // in bytes, when the file was found
    std::string description;    // the category's label, e.g. "Client Logs"
    std::string path;           // full path, shorter than MAX_PATH
    FilePlace place = FilePlace::Exactly();   // how it is read when packed (from its FileOrigin)
};

// Entries in the order the Send Files grid shows them.
typedef std::vector<CatalogueEntry> FileCatalogue;

// The program's catalogue: empty at start, rebuilt by every collection run.
extern FileCatalogue g_fileCatalogue;

// Empties g_fileCatalogue and fills it from the category table: the client's databases, the
// five newest flight-data files and crash dumps, the work folder's logs and CSV reports, the
// registry dumps, XML reports and event-log backups of the active run folder (run_folder.h),
// and the system's setup logs. Every entry starts
// unflagged. Steps the collection's task once, and as the searches below do.
void BuildFileCatalogue();

// Appends an entry {send, size, description, path} for every file the search `pattern` (a
// full path, with wildcards or naming one file) finds, searching folders that match it the same
// way (with the pattern's name part) in place. Folders that are reparse points are not
// followed, and a name the ANSI code page cannot spell exactly is skipped (the ANSI search
// would give a best-fit spelling that names another file, or none). Steps the collection's task
// once, then once per search result. Each entry is to be read as `origin` says: a file of a
// user's folder only inside the folder it was found in. Returns the number of entries added.
unsigned AddMatchingFiles(const char* pattern, const char* description, bool send, FileOrigin origin);

// Appends, unflagged, the `limit` most recently written files the search `pattern` finds
// (folders are not searched), newest first, files of equal time by path, each to be read only
// inside the folder searched (FileOrigin::ListedFolder). Steps like AddMatchingFiles. Returns the
// number of entries added.
unsigned AddNewestFiles(const char* pattern, const char* description, int limit);
