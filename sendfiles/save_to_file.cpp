// Save to File: the Save As dialog, the packing into the chosen file's temporary name with the
// checksum computed as the bytes are written, then the names given, or nothing left.
#include "save_to_file.h"

#include <stdio.h>

#include "archive_dialog.h"
#include "archive_saving.h"
#include "collection_run.h"
#include "sha256.h"

namespace {

void ErrorBox(HWND owner, const std::string& text)
{
    MessageBoxA(owner, text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

} // namespace

std::string NothingSavedText(const std::string& path, const ArchiveResult& packed)
{
    // Created and Incomplete archives were saved, and Cancelled was the user's choice, so these
    // three give no text.
    switch (packed.status) {
    case ArchiveStatus::Created:
    case ArchiveStatus::Incomplete:
    case ArchiveStatus::Cancelled:
        return std::string();
    case ArchiveStatus::NothingPacked:
        return "None of the chosen files could be read, so nothing was saved:\n\n" + PackingProblemsText(packed);
    case ArchiveStatus::TooLarge:
        return SelectionTooLargeText(packed.archiveSize);
    case ArchiveStatus::Failed:
        return ArchiveNotSavedText(path, packed.error);
    }
    return std::string();
}

bool SaveSelectionToFile(HWND dialog, const std::vector<ArchiveSource>& sources)
{
    std::string path;
    DWORD error = 0;
    // A false return with a zero error ends quietly, with no box.
    if (!ChooseArchiveDestination(dialog, path, error)) {
        if (error != 0) {
            char text[128];
            snprintf(text, sizeof text, "The Save As dialog could not be shown (error %lu).", static_cast<unsigned long>(error));
            ErrorBox(dialog, text);
        }
        return false;
    }
    SavedArchive saved(path);
    if (!saved.Create()) {
        ErrorBox(dialog, saved.ErrorText());
        return false;
    }
    Sha256 digest;
    // The packing dialog has no owner: the Send Files dialog waits for it.
    EnableWindow(dialog, FALSE);
    // The digest is fed as the bytes are written, so HexDigest after packing covers exactly what
    // went into the file.
    const ArchiveResult packed = PackIntoFile(saved.file(), sources, &digest);
    EnableWindow(dialog, TRUE);
    SetForegroundWindow(dialog);
    // Any outcome other than a whole or partial archive discards the file. Cancelled gives empty
    // text, so no box is shown for it.
    if (packed.status != ArchiveStatus::Created && packed.status != ArchiveStatus::Incomplete) {
        saved.Discard();
        const std::string text = NothingSavedText(path, packed);
        if (!text.empty())
            ErrorBox(dialog, text);
        return false;
    }
    const std::string hex = digest.HexDigest();
    // Incomplete archives are committed too; their missing files are then listed in the saved
    // confirmation.
    if (!saved.Commit(hex)) {
        ErrorBox(dialog, saved.ErrorText());
        return false;
    }
    ShowArchiveSaved(dialog, path, packed.archiveSize, hex,
                     packed.problems.empty()
                         ? std::string()
                         : "These chosen files are not in the archive whole:\n\n" + PackingProblemsText(packed));
    return true;
}
