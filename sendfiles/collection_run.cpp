// The collection run. Every way out of a round deletes the archive: it holds the customer's
// files, and the next Send makes it again from the current choice. The run's own files live in
// a run folder made for it (run_folder.h), removed when the run ends.
#include "collection_run.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "archive_dialog.h"
#include "archive_removal.h"
#include "chosen_files.h"
#include "collection_task.h"
#include "environment.h"
#include "event_log_backup.h"
#include "registry_export.h"
#include "resource.h"
#include "run_folder.h"
#include "send_files_dialog.h"
#include "tar_format.h"
#include "upload_archive.h"
#include "wellknown_paths.h"
#include "xml_reports.h"

namespace {

// At most this many files are named in one message; the rest are counted.
const size_t kNamedAtMost = 12;

// Ends the collection's progress task however the gathering ends.
struct CollectionTaskScope {
    CollectionTaskScope()
    {
        g_collectionTask = StartProgressTask(g_hInstance, nullptr, IDD_PROGRESS, IDC_PROGRESS_TEXT, IDC_PROGRESS_BAR);
    }
    ~CollectionTaskScope()
    {
        ProgressTask* task = g_collectionTask;
        g_collectionTask = nullptr;
        EndProgressTask(task);
    }
    CollectionTaskScope(const CollectionTaskScope&) = delete;
    CollectionTaskScope& operator=(const CollectionTaskScope&) = delete;
};

// Deletes the archive when the run ends, whichever way, and what earlier removals moved aside.
struct ArchiveRemover {
    const char* path;
    ~ArchiveRemover()
    {
        RemoveArchiveFile(path);
        RemoveArchivesSetAside(path);
    }
};

// "4,294,967,296"
std::string GroupedDigits(unsigned long long value)
{
    char digits[32];
    snprintf(digits, sizeof digits, "%llu", value);
    std::string text;
    const size_t length = strlen(digits);
    for (size_t i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// "its last 1,024 bytes are missing"
std::string LastBytesMissing(unsigned long long count)
{
    return count == 1 ? std::string("its last byte is missing") : "its last " + GroupedDigits(count) + " bytes are missing";
}

// What is missing of the file, then why, in the words of the packing question.
std::string ProblemText(const SourceProblem& problem)
{
    switch (problem.kind) {
    case SourceProblemKind::CannotOpen:
        return "all of it is missing: it could not be read. " + SystemErrorText(problem.error);
    case SourceProblemKind::ReadFailed:
        return LastBytesMissing(problem.missingBytes) + ": it could not be read to its end. "
            + SystemErrorText(problem.error);
    case SourceProblemKind::Shrank:
        return LastBytesMissing(problem.missingBytes) + ": it became shorter while it was packed";
    case SourceProblemKind::Refused:
        return std::string("left out: ") + RefusalText(problem.refusal);
    }
    return std::string();
}

int Message(HWND owner, const std::string& text, const char* caption, UINT type)
{
    return MessageBoxA(owner, text.c_str(), caption, type);
}

// Whether the archive just made may be uploaded: made whole, or made without some files and
// the user agreed. Explains every other outcome; the caller deletes what is left.
bool AcceptArchive(const char* archivePath, const ArchiveResult& packed)
{
    switch (packed.status) {
    case ArchiveStatus::Created:
        return true;
    case ArchiveStatus::Incomplete:
        return Message(nullptr,
                       "Some of the chosen files could not be packed whole:\n\n" + PackingProblemsText(packed)
                           + "\nUpload the archive without what is missing? Choose No to return to the list of files.",
                       "Warning", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    case ArchiveStatus::NothingPacked:
        Message(nullptr, "None of the chosen files could be read, so nothing was packed:\n\n" + PackingProblemsText(packed),
                "Error", MB_OK | MB_ICONERROR);
        return false;
    case ArchiveStatus::Cancelled:
        return false;
    case ArchiveStatus::TooLarge:
        Message(nullptr, SelectionTooLargeText(packed.archiveSize), "Warning", MB_OK | MB_ICONWARNING);
        return false;
    case ArchiveStatus::Failed:
        Message(nullptr, ArchiveFailedText(archivePath, packed), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return false;
}

// After the upload loop: true to offer the Send Files dialog again, false to end the run.
bool AfterUpload(const char* archivePath, const UploadArchiveResult& sent, const ArchiveResult& packed)
{
    if (sent.status == UploadArchiveStatus::LoginClosed) {
        if (packed.status == ArchiveStatus::Incomplete && sent.uploadsCompleted > 0)
            Message(nullptr,
                    "The archive was uploaded, but it does not hold these chosen files whole:\n\n"
                        + PackingProblemsText(packed),
                    "Warning", MB_OK | MB_ICONWARNING);
        return true;
    }
    // The selection can be made smaller; an archive that cannot be read or a dialog that
    // cannot be shown ends the run.
    const bool again = sent.status == UploadArchiveStatus::TooLarge;
    Message(nullptr, UploadProblemText(archivePath, sent), again ? "Warning" : "Error",
            MB_OK | (again ? MB_ICONWARNING : MB_ICONERROR));
    return again;
}

} // namespace

std::string SelectionTooLargeText(unsigned long long selectedBytes)
{
    return "The selected files are too large to send in one upload: they come to " + GroupedDigits(selectedBytes)
        + " bytes, and an upload can carry less than 4 GiB (" + GroupedDigits(kMaxArchiveSize + 1)
        + " bytes) including the archive's headers.\n\nPlease unselect some files and send them in another upload.";
}

std::string UploadProblemText(const char* archivePath, const UploadArchiveResult& sent)
{
    char text[MAX_PATH + 1024];
    switch (sent.status) {
    case UploadArchiveStatus::LoginClosed:
        return std::string();
    case UploadArchiveStatus::TooLarge:
        return SelectionTooLargeText(sent.archiveSize);
    case UploadArchiveStatus::CannotRead:
        snprintf(text, sizeof text,
                 "The archive \"%s\" could not be read for the upload, so nothing was sent.\n\nError code %lu: %s",
                 archivePath, static_cast<unsigned long>(sent.error), SystemErrorText(sent.error).c_str());
        return text;
    case UploadArchiveStatus::DialogFailed:
        snprintf(text, sizeof text, "The upload could not be shown, so nothing was sent.\n\nError code %lu: %s",
                 static_cast<unsigned long>(sent.error), SystemErrorText(sent.error).c_str());
        return text;
    }
    return std::string();
}

std::string ArchiveFailedText(const char* archivePath, const ArchiveResult& result)
{
    char text[16384];
    snprintf(text, sizeof text, "Failed to create the tar file: \"%s\".  Error code %lu\n\n%s", archivePath,
             static_cast<unsigned long>(result.error), result.errorText.c_str());
    return text;
}

std::string PackingProblemsText(const ArchiveResult& result)
{
    std::string text;
    size_t named = 0;
    for (const SourceProblem& problem : result.problems) {
        if (named++ == kNamedAtMost)
            break;
        text += problem.path + "\n    (" + ProblemText(problem) + ")\n";
    }
    if (result.problems.size() > kNamedAtMost) {
        char more[64];
        snprintf(more, sizeof more, "and %u more.\n", static_cast<unsigned>(result.problems.size() - kNamedAtMost));
        text += more;
    }
    return text;
}

unsigned long long SelectionArchiveSize(const FileCatalogue& catalogue, unsigned long long* selectedBytes)
{
    TarMemberNames names;
    unsigned long long entries = 0;
    unsigned long long selected = 0;
    for (const CatalogueEntry* entry : SelectedFiles(catalogue)) {
        entries += TarEntrySize(names.Claim(TarBaseName(entry->path)), entry->size);
        selected += entry->size;
    }
    if (selectedBytes)
        *selectedBytes = selected;
    return TarArchiveSize(entries);
}

bool CheckSelectionSize(HWND dialog)
{
    unsigned long long selected = 0;
    if (SelectionArchiveSize(g_fileCatalogue, &selected) <= kMaxArchiveSize)
        return true;
    Message(dialog, SelectionTooLargeText(selected), "Warning", MB_OK | MB_ICONWARNING);
    return false;
}

namespace {

// What the gathering writes: the registry dumps, the event-log backups and the reports.
struct RegistryDump {
    HKEY root;
    const char* fileName;
    const char* const* keys;
    bool bothViews;   // 32-bit and 64-bit programs are listed apart on 64-bit Windows
};

const char* const kClientKeys[] = { "Software\\Velmora Imaging", nullptr };
const char* const kSystemKeys[] = {
    "System\\CurrentControlSet\\Enum\\USB",
    "System\\CurrentControlSet\\Services\\TS220",
    "System\\CurrentControlSet\\Services\\TS220Loader",
    "System\\CurrentControlSet\\Services\\TSUSB2",
    "System\\CurrentControlSet\\Services\\USB",
    "System\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}",
    nullptr,
};
const char* const kUninstallKeys[] = { "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", nullptr };

const RegistryDump kRegistryDumps[] = {
    { HKEY_CURRENT_USER, "client-HKCU.reg", kClientKeys, false },
    { HKEY_LOCAL_MACHINE, "client-HKLM.reg", kClientKeys, false },
    { HKEY_LOCAL_MACHINE, "system.reg", kSystemKeys, false },
    { HKEY_LOCAL_MACHINE, "installed_programs.reg", kUninstallKeys, true },
};
const char* const kEventLogs[] = { "Application", "System", "Security" };

} // namespace

void GatherDiagnostics()
{
    CollectionTaskScope task;
    for (const RegistryDump& dump : kRegistryDumps)
        ExportRegistryKeys(dump.root, dump.fileName, dump.keys, dump.bothViews);
    for (const char* log : kEventLogs)
        BackupEventLogFile(log);
    WriteApplicationReport();
    WriteDirReport();
    WriteProcessReport();
    WritePrinterReport();
    BuildFileCatalogue();
}

void ChooseAndSend(const char* archivePath)
{
    const SendFilesCheck check = CheckSelectionSize;
    for (;;) {
        // An archive a let-go upload still held when it was removed is gone by now.
        RemoveArchivesSetAside(archivePath);
        if (SendFilesDialog(check) != 1)
            return;
        const ArchiveResult packed = CreateUploadArchive(archivePath, SelectedSources(g_fileCatalogue));
        if (!AcceptArchive(archivePath, packed)) {
            RemoveArchiveFile(archivePath);
            continue;
        }
        // A worker the upload dialog let go may still read the archive: moved aside, it frees
        // the name for the next round at once.
        const UploadArchiveResult sent = UploadArchive(archivePath);
        RemoveArchiveFile(archivePath);
        if (!AfterUpload(archivePath, sent, packed))
            return;
    }
}

void RunCollection()
{
    // Everything the run writes goes into a folder of its own that no program of the user can
    // write into, rename or replace; it goes, with its contents, when the run ends.
    RunFolder folder;
    if (!folder.ok()) {
        Message(nullptr, "The diagnostics cannot be gathered: " + folder.error(), "Error", MB_OK | MB_ICONERROR);
        return;
    }
    GatherDiagnostics();
    char archivePath[MAX_PATH];
    GetWellKnownPath(PATH_UPLOAD_ARCHIVE, archivePath, sizeof archivePath);
    ArchiveRemover remover = { archivePath };
    ChooseAndSend(archivePath);
}
