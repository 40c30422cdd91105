// The collection run behind "Send Files to Velmora": gather the machine's diagnostics into
// files, let the user choose what to send, pack the choice into one archive and upload it,
// and offer the choice again after each upload, until the user cancels.
#pragma once
#include <windows.h>

#include <string>

#include "file_catalogue.h"
#include "tar_writer.h"
#include "upload_archive.h"

// Runs the whole job in a run folder made for it (run_folder.h): the gathering behind the
// progress dialog "Gathering information.", then the Send Files dialog, packing and the upload
// in turn. The upload archive is deleted after each upload, and the run folder with everything
// the run wrote when the run ends. A run folder that cannot be made ends the run with a box
// that says why.
void RunCollection();

// The gathering alone, into the active run folder, in order: four registry dumps, three
// event-log backups, the four XML reports and the file catalogue, while the progress dialog
// shows.
void GatherDiagnostics();

// Choosing, packing and sending, from the first Send Files dialog until the user cancels it
// (or the upload cannot go on). `archivePath` is where the archive is made.
void ChooseAndSend(const char* archivePath);

// The size the archive of the catalogue's selected entries would have, from the sizes the
// catalogue holds; `selectedBytes` receives the sum of those sizes.
unsigned long long SelectionArchiveSize(const FileCatalogue& catalogue, unsigned long long* selectedBytes);

// Send's check in the Send Files dialog: a selection whose archive would exceed what an upload
// can carry is refused with a message owned by `dialog` that gives the limit and the size.
bool CheckSelectionSize(HWND dialog);

// Texts of the run's messages.
std::string SelectionTooLargeText(unsigned long long selectedBytes);
std::string ArchiveFailedText(const char* archivePath, const ArchiveResult& result);
std::string PackingProblemsText(const ArchiveResult& result);
// Why the upload could not go on (empty when the user ended it in the login dialog).
std::string UploadProblemText(const char* archivePath, const UploadArchiveResult& sent);
