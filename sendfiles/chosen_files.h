// Adding the files a user chose (picked in the open-file dialog or found for chosen days) to
// the catalogue, flagged for sending, and telling the user about each one that could not be.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct ChosenFiles {
    unsigned added = 0;                  // catalogue entries added
    std::vector<std::string> tooLong;    // paths of MAX_PATH characters or more
    std::vector<std::string> notFound;   // gone, or named so that no search finds it alone
};

// Appends the file at `path` to the catalogue with `description` and the send flag set, or
// records in `chosen` why it could not be.
void AddChosenFile(const std::string& path, const char* description, ChosenFiles& chosen);

// A "Warning" box owned by `owner` that names every file that could not be added and why;
// nothing when every file was added.
void ReportFilesNotAdded(HWND owner, const ChosenFiles& chosen);

// The text of that box (empty when every file was added).
std::string FilesNotAddedText(const ChosenFiles& chosen);
