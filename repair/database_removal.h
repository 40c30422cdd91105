// Removing the deposit client's local database: its database file with the files named after
// it, the scanner calibration file and, on request, the advanced database folder, with the
// user's confirmation and as many retries as the user wants while the client holds them.
#pragma once
#include <windows.h>

#include <vector>

// What a found file is to the client's database.
enum DatabaseFileRole {
    DATABASE_OTHER_FILE,     // the calibration file, or a file named like the database
    DATABASE_ITSELF,         // the database file
    DATABASE_COMPANION,      // its journal, write-ahead log or shared-memory file ("<name>-...")
};

// One file found, in find order.
struct DatabaseFileEntry {
    WIN32_FIND_DATAA findData;   // as the search returned it; its file name is shown to the user
    char fullPath[MAX_PATH];     // the searched folder + the found name: what is deleted
    DatabaseFileRole role;
};

// The files to offer: PATH_DATABASE and every file whose name begins with its name, then
// PATH_SB500_CALIBRATION, each in find order. Folders are never entries, nor files whose
// full path would not fit MAX_PATH.
std::vector<DatabaseFileEntry> FindDatabaseFiles();

// The tool of the main dialog's "Delete Database File" button. Message boxes are owned by
// `owner` (none from the main loop).
void RemoveDatabaseFiles(HWND owner);
