// Saving an archive where the user chooses. The program runs elevated in a folder the user can
// write: the folder is held open, each file is created new under a name of its own (never
// opened where something already is) as the unelevated user where there is one, checked to lie
// in that folder where there is none, and renamed inside the folder's handle and deleted only
// through the handle it was created with.
#include "archive_saving.h"

#include <commdlg.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <utility>
#include <vector>

#include "archive_dialog.h"
#include "checked_file.h"
#include "file_dialogs.h"
#include "folder_tree.h"
#include "system_facts.h"
#include "tar_writer.h"
#include "user_token.h"

namespace {

// Attempts at a free temporary name.
const unsigned kNameAttempts = 16;
// Bytes read and written at a time when an archive is copied.
const DWORD kCopyBlock = 1024 * 1024;

std::string FileNameOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The full, long path of the folder that holds `path`.
std::string FolderOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':')
        folder.pop_back();
    return LongFullPath(folder.c_str());
}

// `folder` + "\" + `name`, without doubling the separator of a root.
std::string InFolder(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

} // namespace

std::string DefaultArchiveFileName(const SYSTEMTIME& local, const std::string& computer)
{
    char name[MAX_PATH];
    snprintf(name, sizeof name, "Supportal-%s-%04u%02u%02u-%02u%02u%02u.tar", computer.c_str(), local.wYear, local.wMonth,
             local.wDay, local.wHour, local.wMinute, local.wSecond);
    return name;
}

bool ChooseArchiveDestination(HWND owner, std::string& path, DWORD& error)
{
    error = 0;
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD length = sizeof computer;
    if (!GetComputerNameA(computer, &length))
        lstrcpynA(computer, "PC", sizeof computer);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char file[MAX_PATH];
    lstrcpynA(file, DefaultArchiveFileName(now, computer).c_str(), sizeof file);
    char desktop[MAX_PATH] = "";
    if (FAILED(CurrentSystemFacts().getShellFolder(CSIDL_DESKTOPDIRECTORY, 0, desktop)))
        desktop[0] = '\0';

    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = "Tar archives (*.tar)\0*.tar\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrInitialDir = desktop[0] ? desktop : nullptr;
    dialog.lpstrDefExt = "tar";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!ShowSaveFileDialog(&dialog)) {
        error = FileDialogError();
        return false;
    }
    path = file;
    return true;
}

std::string ChecksumLine(const std::string& hexDigest, const std::string& fileName)
{
    return hexDigest + "  " + fileName + "\n";
}

std::string FolderElsewhereText(const std::string& folder, const std::string& reached)
{
    return "The archive was not saved: the folder \"" + folder + "\" is reached through a link (it leads to "
           + (reached.empty() ? std::string("another place") : reached)
           + "), and nothing was left there.\n\nPlease choose a folder that is not reached through a link.";
}

SavedArchive::SavedArchive(const std::string& path) : m_path(path), m_folder(FolderOf(path)) {}

SavedArchive::~SavedArchive()
{
    if (!m_committed)
        Discard();
}

std::string SavedArchive::ErrorText() const
{
    if (m_refused)
        return FolderElsewhereText(m_folder, m_elsewhere);
    return ArchiveNotSavedText(m_path, m_error);
}

// Opens the chosen folder for adding files and holds it, not sharing its deletion, so that it
// is neither renamed nor replaced while the save runs. As the user, it is opened as the user
// reaches it; as the administrator, as itself (a link there is not followed), and it must be a
// folder whose final path is the one chosen.
bool SavedArchive::OpenFolder()
{
    // As the user the folder is taken as the user reaches it; otherwise it must be the very
    // folder chosen, no link, at that place.
    CheckedEntry folder;
    OpenChecked(m_folder, asUser() ? FilePlace::AsNamed() : FilePlace::Exactly(), EntryKind::Folder,
                FILE_ADD_FILE | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, folder);
    if (folder.failure) {
        m_error = folder.failure.code;
        if (folder.refusal != EntryRefusal::None) {
            m_refused = true;
            m_elsewhere = folder.refusal == EntryRefusal::Elsewhere ? folder.finalPath : std::string();
        }
        return false;
    }
    m_folderHandle = std::move(folder.handle);
    m_folderFinal = asUser() ? FinalPath(m_folderHandle.get()) : folder.finalPath;
    return true;
}

bool SavedArchive::CreateBeside(const char* suffix, ScopedHandle& handle)
{
    static LONG counter = 0;
    const std::string base = FileNameOf(m_path);
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[MAX_PATH + 64];
        snprintf(name, sizeof name, "%s%s.%lu-%lu.partial", base.c_str(), suffix,
                 static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(InterlockedIncrement(&counter)));
        // No sharing and a new file only: nothing that was there, a link least of all, is used;
        // one made somewhere else than the folder held goes again at once.
        CheckedEntry created;
        CreateNewChecked(InFolder(m_folderFinal.empty() ? m_folder : m_folderFinal, name), GENERIC_READ | GENERIC_WRITE,
                         0, FILE_FLAG_SEQUENTIAL_SCAN, created);
        if (created.handle) {
            handle = std::move(created.handle);
            return true;
        }
        m_error = created.failure.code;
        if (created.refusal == EntryRefusal::Elsewhere) {
            m_refused = true;
            m_elsewhere = created.finalPath;
            return false;
        }
        if (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool SavedArchive::Create()
{
    m_error = ERROR_SUCCESS;
    m_refused = false;
    m_elsewhere.clear();
    m_userToken.Reset(OpenUnelevatedUserToken());
    ImpersonationScope user(m_userToken.get());
    if (user.failed()) {
        m_error = user.error();
        return false;
    }
    return OpenFolder() && CreateBeside("", m_archive);
}

bool SavedArchive::Commit(const std::string& hexDigest)
{
    const std::string name = FileNameOf(m_path);
    const std::string line = ChecksumLine(hexDigest, name);
    if (!m_archive || !m_folderHandle) {
        m_error = ERROR_INVALID_HANDLE;
        Discard();
        return false;
    }
    {
        ImpersonationScope user(m_userToken.get());
        if (user.failed() || !CreateBeside(".sha256", m_checksum)) {
            if (user.failed())
                m_error = user.error();
            Discard();
            return false;
        }
    }
    if (!WriteAll(m_checksum.get(), line.data(), static_cast<DWORD>(line.size()))
        || !FlushThroughHandle(m_archive.get()) || !FlushThroughHandle(m_checksum.get())) {
        m_error = GetLastError();
        Discard();
        return false;
    }
    {
        ImpersonationScope user(m_userToken.get());
        if (user.failed())
            m_error = user.error();
        else if ((m_error = RenameIntoFolder(m_archive.get(), m_folderHandle.get(), name, Replace::Existing)) == ERROR_SUCCESS)
            // The archive went under its name already: should the checksum fail, it goes again,
            // so that no archive is left without the checksum it is announced with.
            m_error = RenameIntoFolder(m_checksum.get(), m_folderHandle.get(), name + ".sha256", Replace::Existing);
        if (m_error != ERROR_SUCCESS) {
            Discard();
            return false;
        }
    }
    // The new names on the disk too, where the folder's handle may be flushed (it holds the
    // right to add files, which the system asks for).
    FlushThroughHandle(m_folderHandle.get());
    m_committed = true;
    m_archive.Reset();
    m_checksum.Reset();
    m_folderHandle.Reset();
    return true;
}

void SavedArchive::Discard()
{
    for (ScopedHandle* handle : { &m_archive, &m_checksum }) {
        if (*handle)
            DeleteThroughHandle(handle->get());
        handle->Reset();
    }
    m_folderHandle.Reset();
}

bool CopyArchiveBytes(HANDLE source, unsigned long long size, HANDLE destination, Sha256& digest, DWORD& error)
{
    std::vector<char> buffer(kCopyBlock);
    unsigned long long done = 0;
    while (done < size) {
        const DWORD wanted = size - done < kCopyBlock ? static_cast<DWORD>(size - done) : kCopyBlock;
        DWORD got = 0;
        if (!ReadAt(source, done, buffer.data(), wanted, got)) {
            error = GetLastError();
            return false;
        }
        if (got != wanted) {
            error = ERROR_HANDLE_EOF;   // the archive ended before its size
            return false;
        }
        if (!WriteAll(destination, buffer.data(), got)) {
            error = GetLastError();
            return false;
        }
        digest.Update(buffer.data(), got);
        done += got;
    }
    return true;
}

std::string ArchiveSavedText(const std::string& path, unsigned long long size, const std::string& hexDigest)
{
    char text[MAX_PATH * 2 + 1024];
    snprintf(text, sizeof text,
             "The archive was saved as\n%s\n\nSize: %llu bytes\nSHA-256: %s\n\n"
             "Please send this file and its checksum file %s.sha256 to Velmora Technical Support by any route "
             "they agree to (e-mail, a web upload, a USB stick). The checksum lets them check that the archive "
             "arrived whole.",
             path.c_str(), size, hexDigest.c_str(), FileNameOf(path).c_str());
    return text;
}

std::string ArchiveNotSavedText(const std::string& path, DWORD error)
{
    char text[MAX_PATH + 1024];
    snprintf(text, sizeof text, "The archive could not be saved as \"%s\", and nothing was left there.\n\nError code %lu: %s",
             path.c_str(), static_cast<unsigned long>(error), SystemErrorText(error).c_str());
    return text;
}

void ShowArchiveSaved(HWND owner, const std::string& path, unsigned long long size, const std::string& hexDigest,
                      const std::string& more)
{
    const std::string text = ArchiveSavedText(path, size, hexDigest) + (more.empty() ? "" : "\n\n" + more);
    MessageBoxA(owner, text.c_str(), "Archive saved", MB_OK | MB_ICONINFORMATION);
}

bool SaveArchiveCopy(HWND owner, HANDLE archive, unsigned long long size)
{
    std::string path;
    DWORD error = 0;
    if (!ChooseArchiveDestination(owner, path, error))
        return false;
    SavedArchive saved(path);
    Sha256 digest;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool copied = saved.Create() && CopyArchiveBytes(archive, size, saved.file(), digest, error)
                        && saved.Commit(digest.HexDigest());
    SetCursor(previous);
    if (!copied) {
        const std::string text = saved.error() != ERROR_SUCCESS ? saved.ErrorText() : ArchiveNotSavedText(path, error);
        saved.Discard();
        MessageBoxA(owner, text.c_str(), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    ShowArchiveSaved(owner, path, size, digest.HexDigest());
    return true;
}
