// RemoveDatabaseFiles: one pass searches the files, offers the advanced database folder, asks
// for confirmation and deletes; a failed deletion offers another pass.
#include "database_removal.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "folder_tree.h"
#include "scoped_handles.h"
#include "wellknown_paths.h"

namespace {

const char kAdvancedQuestion[] = "Do you wish to delete the zir advanced database? ";
const char kAdvancedDeleted[] = "ZIR Advanced Database Deleted.";
const char kAdvancedFailed[] = "Failed To Delete ZIR Advanced Database.";
const char kNoFiles[] = "There are no zir database files to remove.";
const char kFilesQuestion[] = "Do you wish to delete these files?\n\n";
const char kRetryQuestion[] = "Failed to delete one or more of the database files.  Please "
                              "ensure that the check scanning application is closed.  Try again?";

struct Source {
    DWORD pathId;
    bool namePrefix;   // true: every file whose name begins with the path's file name
};
const Source kSources[] = {
    {PATH_DATABASE, true},
    {PATH_SB500_CALIBRATION, false},
};

// A well-known path that may be acted on: absolute, not a root, and shorter than the buffer,
// so that it cannot be a cut form of a longer path.
bool GetUsablePath(DWORD id, char* path)
{
    GetWellKnownPath(id, path, MAX_PATH);
    const size_t length = strlen(path);
    return length > 0 && length < MAX_PATH - 1 && !PathIsRelativeA(path) && !PathIsRootA(path);
}

// The search also matches short (8.3) names: keep only long names that really match.
bool NameMatches(const char* found, const char* wanted, bool namePrefix)
{
    if (namePrefix)
        return _strnicmp(found, wanted, strlen(wanted)) == 0;
    return _stricmp(found, wanted) == 0;
}

DatabaseFileRole RoleOf(const char* found, const char* databaseName)
{
    if (_stricmp(found, databaseName) == 0)
        return DATABASE_ITSELF;
    const size_t length = strlen(databaseName);
    if (_strnicmp(found, databaseName, length) == 0 && found[length] == '-')
        return DATABASE_COMPANION;
    return DATABASE_OTHER_FILE;
}

void FindSource(const Source& source, std::vector<DatabaseFileEntry>& entries)
{
    char path[MAX_PATH];
    if (!GetUsablePath(source.pathId, path))
        return;
    char pattern[MAX_PATH];
    const int length = snprintf(pattern, sizeof pattern, "%s%s", path, source.namePrefix ? "*" : "");
    if (length < 0 || length >= static_cast<int>(sizeof pattern))
        return;
    char folder[MAX_PATH];
    lstrcpyA(folder, path);
    PathRemoveFileSpecA(folder);
    const char* wanted = PathFindFileNameA(path);

    WIN32_FIND_DATAA found;
    ScopedFind search(FindFirstFileA(pattern, &found));
    if (!search)
        return;
    do {
        // A folder named like the database is none of its files.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            || !NameMatches(found.cFileName, wanted, source.namePrefix))
            continue;
        DatabaseFileEntry entry;
        entry.findData = found;
        if (!JoinPath(entry.fullPath, folder, found.cFileName))
            continue;   // cannot be named in MAX_PATH
        entry.role = source.pathId == PATH_DATABASE ? RoleOf(found.cFileName, wanted)
                                                    : DATABASE_OTHER_FILE;
        entries.push_back(entry);
    } while (FindNextFileA(search.get(), &found));
}

// Offers the advanced database folder when it exists; true once it has been deleted.
bool OfferAdvancedDatabase(HWND owner)
{
    char folder[MAX_PATH];
    if (!GetUsablePath(PATH_FS_DATABASE_DIR, folder))
        return false;
    const DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;   // nothing to delete: not asked
    if (MessageBoxA(owner, kAdvancedQuestion, "Warning", MB_YESNO) != IDYES)
        return false;
    const bool deleted = DeleteFolderTree(folder);
    if (deleted)
        MessageBoxA(owner, kAdvancedDeleted, "Delete Confirmation", MB_OK);
    else
        MessageBoxA(owner, kAdvancedFailed, "Delete Error", MB_OK);
    return deleted;
}

std::string ConfirmationText(const std::vector<DatabaseFileEntry>& entries)
{
    char line[MAX_PATH];
    if (entries.size() == 1) {
        snprintf(line, sizeof line, "Do you want to delete this file?\n\n\t%s\n",
                 entries[0].findData.cFileName);
        return line;
    }
    std::string text = kFilesQuestion;
    for (size_t i = 0; i < entries.size(); ++i) {
        snprintf(line, sizeof line, "%d:\t%s\n", static_cast<int>(i + 1),
                 entries[i].findData.cFileName);
        text += line;
    }
    return text;
}

bool DeleteEntry(const DatabaseFileEntry& entry)
{
    return DeleteFileEvenReadOnly(entry.fullPath, entry.findData.dwFileAttributes);
}

// Deletes every entry, the database file first: while the client holds it, its companions
// stay with it, so that its data is never parted from its journal. True when all are gone.
bool DeleteEntries(const std::vector<DatabaseFileEntry>& entries)
{
    bool databaseStays = false;
    for (const DatabaseFileEntry& entry : entries) {
        if (entry.role == DATABASE_ITSELF && !DeleteEntry(entry))
            databaseStays = true;
    }
    bool allDeleted = !databaseStays;
    for (const DatabaseFileEntry& entry : entries) {
        if (entry.role == DATABASE_ITSELF || (entry.role == DATABASE_COMPANION && databaseStays))
            continue;
        if (!DeleteEntry(entry))
            allDeleted = false;
    }
    return allDeleted;
}

} // namespace

std::vector<DatabaseFileEntry> FindDatabaseFiles()
{
    std::vector<DatabaseFileEntry> entries;
    for (const Source& source : kSources)
        FindSource(source, entries);
    return entries;
}

void RemoveDatabaseFiles(HWND owner)
{
    bool advancedDeleted = false;
    for (;;) {
        const std::vector<DatabaseFileEntry> entries = FindDatabaseFiles();
        if (!advancedDeleted)
            advancedDeleted = OfferAdvancedDatabase(owner);
        if (entries.empty()) {
            MessageBoxA(owner, kNoFiles, "Warning", MB_OK);
            return;
        }
        if (MessageBoxA(owner, ConfirmationText(entries).c_str(), "Delete Confirmation", MB_YESNO) != IDYES)
            return;
        if (DeleteEntries(entries))
            return;
        if (MessageBoxA(owner, kRetryQuestion, "Delete Error", MB_YESNO) != IDYES)
            return;
    }
}
