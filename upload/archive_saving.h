// Saving an archive to a file the user chooses, for support to receive by another route than
// the upload: the Save As dialog, the archive written under a temporary name in the chosen
// folder and given its name only when whole, its SHA-256 beside it in sha256sum's format, and
// the box that says where it is.
#pragma once
#include <windows.h>

#include <string>

#include "scoped_handles.h"
#include "sha256.h"

// "Supportal-<computer>-<YYYYMMDD>-<HHMMSS>.tar" for the local time `local`.
std::string DefaultArchiveFileName(const SYSTEMTIME& local, const std::string& computer);

// The Save As dialog owned by `owner`: tar archives, starting in the user's Desktop with the
// default name for now, asking before it replaces a file, leaving the current folder as it is.
// True with the chosen full path; false when the user cancelled (or the dialog failed: then
// `error` is its code, else 0).
bool ChooseArchiveDestination(HWND owner, std::string& path, DWORD& error);

// "<64 hex digits>  <file name>\n", which `sha256sum -c` checks in the file's folder.
std::string ChecksumLine(const std::string& hexDigest, const std::string& fileName);

// One archive being saved at `path`. Its bytes go to a new file of a name of its own beside
// `path` (created, never opened if something is there); Commit gives it the name `path` and
// puts `path`.sha256 beside it, both through the handles this object holds and inside the
// folder handle it holds. Every other way out deletes what was written: nothing is left under
// either name unless Commit succeeded.
//
// The program runs elevated, the folder is the user's choice. Where the process was elevated
// from the user's own unelevated token (OpenUnelevatedUserToken), the folder is opened, the
// files created and renamed as that user (impersonating), so that nothing is created or
// replaced that the user could not; the archive's bytes are written through the handle, read
// by the caller as the administrator. Where there is no such token, the folder is opened as
// itself and must be the folder chosen (its final path; a link at it or above it refuses the
// save), and each file created must have landed in it, else it is deleted through its handle
// and the save refused. Either way the names are given relative to the folder's handle, so a
// folder swapped for a link meanwhile cannot lead a rename elsewhere.
class SavedArchive {
public:
    explicit SavedArchive(const std::string& path);
    ~SavedArchive();
    SavedArchive(const SavedArchive&) = delete;
    SavedArchive& operator=(const SavedArchive&) = delete;

    // Opens the folder and creates the temporary file. False with error() and ErrorText().
    bool Create();
    // The temporary file, open for writing at its start.
    HANDLE file() const { return m_archive.get(); }
    // Writes the checksum file, flushes both files, gives both their names (replacing files
    // there) and flushes the folder where the system allows it. False with error(), and then
    // nothing is left under either name.
    bool Commit(const std::string& hexDigest);
    // Deletes what was written (also done on destruction without Commit).
    void Discard();

    const std::string& path() const { return m_path; }
    DWORD error() const { return m_error; }
    // Whether the files are created and renamed as the unelevated user.
    bool asUser() const { return static_cast<bool>(m_userToken); }
    // Why the save failed, for the box: the folder that leads elsewhere named, or the system's
    // words for error().
    std::string ErrorText() const;

private:
    bool OpenFolder();
    bool CreateBeside(const char* suffix, ScopedHandle& handle);

    std::string m_path;
    std::string m_folder;        // the chosen folder, full and long
    std::string m_folderFinal;   // its final path, read on m_folderHandle
    bool m_refused = false;      // the folder or a file made in it led elsewhere
    std::string m_elsewhere;     // where, when it could be told
    ScopedHandle m_userToken;
    ScopedHandle m_folderHandle;
    ScopedHandle m_archive;
    ScopedHandle m_checksum;
    bool m_committed = false;
    DWORD m_error = ERROR_SUCCESS;
};

// The text for a save refused because the folder `folder` (or a file made in it) leads to
// `reached` instead (empty when that cannot be told).
std::string FolderElsewhereText(const std::string& folder, const std::string& reached);

// Copies `size` bytes of `source` (read at explicit offsets from its start, so a position other
// handles share does not matter) into `destination`, adding them to `digest` as they are
// written. False with `error`.
bool CopyArchiveBytes(HANDLE source, unsigned long long size, HANDLE destination, Sha256& digest, DWORD& error);

// The box's text: where the archive is, its size and SHA-256, and what to send to support.
std::string ArchiveSavedText(const std::string& path, unsigned long long size, const std::string& hexDigest);
// Why the archive could not be saved at `path`, with the system's words for `error`.
std::string ArchiveNotSavedText(const std::string& path, DWORD error);

// "Archive saved" (information icon) owned by `owner`, with `more` (e.g. the files that could
// not be packed whole) after the text.
void ShowArchiveSaved(HWND owner, const std::string& path, unsigned long long size, const std::string& hexDigest,
                      const std::string& more = std::string());

// Save Archive As for an archive already packed (held open by `archive`, `size` bytes): asks
// where, copies it there with its checksum and shows the box, or says why it could not be
// saved. True when it was saved.
bool SaveArchiveCopy(HWND owner, HANDLE archive, unsigned long long size);
