// Additional File(s): any files the user picks in the standard open-file dialog join the
// catalogue, flagged for sending.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The open-file dialog's buffer size in bytes (the list of picked names must fit it).
const DWORD kPickedFilesBufferSize = 32767;

// The names of an open-file dialog's buffer (multiple choice, explorer style).
struct PickedFiles {
    bool complete = true;              // false: the list does not end inside the buffer
    std::vector<std::string> paths;    // full paths, in the order given; empty when incomplete
};

// Reads the `size` bytes of `buffer` as the open-file dialog leaves them: one full path, or
// the folder, then each name, each ended by a NUL, and the list ended by an empty name. A list
// that reaches the buffer's end without its empty name (the dialog fills a buffer too small
// for the choice to its last byte and reports success) is incomplete. Never reads past `size`.
PickedFiles ReadPickedFiles(const char* buffer, size_t size);

// Shows the open-file dialog owned by `owner` (starting in the client's data folder; several
// files may be picked) and adds each picked file with the description "Additional User File"
// and the send flag set. Too many names for the buffer add nothing and are explained; files that
// cannot be added are named. True when at least one entry was added.
bool AddAdditionalFiles(HWND owner);

// The same with a buffer of `bufferSize` bytes for the picked names.
bool PickAndAddFiles(HWND owner, DWORD bufferSize);
