// The open-file dialog of Additional File(s) and the reading of its buffer.
#include "additional_files.h"

#include <cderr.h>
#include <commdlg.h>
#include <string.h>

#include "chosen_files.h"
#include "file_dialogs.h"
#include "wellknown_paths.h"

namespace {

// Read only, read-only box hidden, several files, existing folders and files only, no test
// file created, explorer style, not added to the recent documents, hidden files shown, and the
// process's current folder left where it was (browsing must not move it into a user's folder).
const DWORD kOpenFlags = OFN_READONLY | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST
    | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE | OFN_EXPLORER | OFN_DONTADDTORECENT | OFN_FORCESHOWHIDDEN
    | OFN_NOCHANGEDIR;

const char kTooManyText[] =
    "Too many files were chosen at once: their names do not fit the list of 32,767 characters that "
    "holds them. Nothing was added.\n\nPlease choose fewer files at a time.";

// The length of the text at `text`, or `limit` when no NUL comes before it.
size_t BoundedLength(const char* text, size_t limit)
{
    const void* end = memchr(text, '\0', limit);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + "\\" + name;
}

} // namespace

PickedFiles ReadPickedFiles(const char* buffer, size_t size)
{
    PickedFiles picked;
    const size_t first = BoundedLength(buffer, size);
    if (first == size || first + 1 == size) {
        picked.complete = false;    // the first text or the list is not ended inside the buffer
        return picked;
    }
    if (first == 0)
        return picked;              // nothing
    const std::string folder(buffer, first);
    if (buffer[first + 1] == '\0') {
        picked.paths.push_back(folder);   // one file: its full path
        return picked;
    }
    for (size_t at = first + 1;;) {
        const size_t length = BoundedLength(buffer + at, size - at);
        if (at + length == size) {
            picked.complete = false;
            picked.paths.clear();
            return picked;
        }
        if (length == 0)
            return picked;          // the empty name ends the list
        picked.paths.push_back(JoinPath(folder, std::string(buffer + at, length)));
        at += length + 1;
    }
}

bool AddAdditionalFiles(HWND owner)
{
    return PickAndAddFiles(owner, kPickedFilesBufferSize);
}

bool PickAndAddFiles(HWND owner, DWORD bufferSize)
{
    std::vector<char> buffer(bufferSize, '\0');
    char dataFolder[MAX_PATH];
    GetWellKnownPath(PATH_DATA_DIR, dataFolder, sizeof dataFolder);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = bufferSize;
    dialog.lpstrInitialDir = dataFolder;
    dialog.Flags = kOpenFlags;
    dialog.FlagsEx = OFN_EX_NOPLACESBAR;
    if (!ShowOpenFileDialog(&dialog)) {
        if (FileDialogError() == FNERR_BUFFERTOOSMALL)
            MessageBoxA(owner, kTooManyText, "Warning", MB_OK | MB_ICONWARNING);
        return false;
    }
    const PickedFiles picked = ReadPickedFiles(buffer.data(), buffer.size());
    if (!picked.complete) {
        MessageBoxA(owner, kTooManyText, "Warning", MB_OK | MB_ICONWARNING);
        return false;
    }
    ChosenFiles chosen;
    for (const std::string& path : picked.paths)
        AddChosenFile(path, "Additional User File", FileOrigin::PickedByUser, chosen);
    ReportFilesNotAdded(owner, chosen);
    return chosen.added > 0;
}
