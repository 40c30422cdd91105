// Packing the files the user chose into the upload archive behind the modal dialog
// "Preparing upload data...", with a progress bar and Cancel; a worker thread does the packing.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tar_writer.h"

// Packs `sources` (full paths, in the order given) into a new archive at `archivePath` while
// the dialog shows the progress, and returns what happened (see ArchiveResult):
// - Created: every source is in the archive whole;
// - Incomplete: the archive is well-formed, but `problems` names sources that could not be
//   opened (left out) or that failed or shrank while being packed; tell the user
//   before sending it;
// - NothingPacked, Cancelled, TooLarge, Failed: there is no archive (the file at
//   `archivePath` is deleted); Failed carries the packing's own error code and text.
// A dialog that cannot be shown gives Failed with the system's code.
// Each source is read as its place says (ArchiveSource); bare paths are read as exactly the
// files they name (ExactSources).
ArchiveResult CreateUploadArchive(const char* archivePath, const std::vector<ArchiveSource>& sources);
ArchiveResult CreateUploadArchive(const char* archivePath, const std::vector<std::string>& sources);

// The same, packing into `file` (open for writing at its start) with the archive's SHA-256
// added to `digest` as it is written. Nothing is deleted: whenever the status is not Created or
// Incomplete, the caller removes the file.
ArchiveResult PackIntoFile(HANDLE file, const std::vector<ArchiveSource>& sources, Sha256* digest);
ArchiveResult PackIntoFile(HANDLE file, const std::vector<std::string>& sources, Sha256* digest);

// The dialog procedure of the "Preparing upload data..." dialog. lParam of WM_INITDIALOG is
// the job that CreateUploadArchive makes.
INT_PTR CALLBACK ArchiveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
