// Adding the files a user chose (picked in the open-file dialog or found for chosen days) to
// the catalogue, flagged for sending, and telling the user about each one that could not be;
// and the selection as files: a file ticked in two rows is sent and counted once.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "file_catalogue.h"
#include "tar_writer.h"

struct ChosenFiles {
    unsigned added = 0;                  // catalogue entries added
    std::vector<std::string> tooLong;    // paths of MAX_PATH characters or more
    std::vector<std::string> notFound;   // gone, or named so that no search finds it alone
};

// Appends the file at `path` to the catalogue with `description` and the send flag set, to be
// read as `origin` says (a file picked in the open-file dialog as chosen; one found for chosen
// days only inside its folder), or records in `chosen` why it could not be.
void AddChosenFile(const std::string& path, const char* description, FileOrigin origin, ChosenFiles& chosen);

// A "Warning" box owned by `owner` that names every file that could not be added and why;
// nothing when every file was added.
void ReportFilesNotAdded(HWND owner, const ChosenFiles& chosen);

// The text of that box (empty when every file was added).
std::string FilesNotAddedText(const ChosenFiles& chosen);

// The selected entries of `catalogue` in its order, each file once: a later entry naming a file
// an earlier selected entry names (the same full path, letters compared without case, as the
// file system does) is left out.
std::vector<const CatalogueEntry*> SelectedFiles(const FileCatalogue& catalogue);

// Those files as the packer takes them, each to be read as it was found: a listed file checked
// in the folder it was listed from, a file the person picked as they picked it.
std::vector<ArchiveSource> SelectedSources(const FileCatalogue& catalogue);

// What the Send Files dialog shows below the grid: the selected files, each counted once.
struct SelectionTotals {
    unsigned files = 0;
    unsigned long long bytes = 0;
};
SelectionTotals CountSelection(const FileCatalogue& catalogue);

// The entries after the first `rows` (what the grid can show) are unflagged, so that no file
// the user cannot see is sent or counted; returns their paths, in catalogue order.
std::vector<std::string> UnflagRowsBeyond(FileCatalogue& catalogue, size_t rows);

// The "Warning" text naming those files (empty when there are none).
std::string RowsBeyondText(const std::vector<std::string>& paths, size_t rows);
