// Saving an archive where the user chooses. The program runs elevated in a folder the user can
// write: each file is created new under a name of its own (never opened where something
// already is), and renamed and deleted only through the handle it was created with.
#include "archive_saving.h"

#include <commdlg.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <vector>

#include "archive_dialog.h"
#include "file_dialogs.h"
#include "handle_deletion.h"
#include "system_facts.h"
#include "tar_writer.h"

namespace {

// Attempts at a free temporary name.
const unsigned kNameAttempts = 16;
// Bytes read and written at a time when an archive is copied.
const DWORD kCopyBlock = 1024 * 1024;

// Gives the file open as `handle` (with delete access) the name `target`, replacing a file
// there (a link there is replaced itself, never followed).
bool RenameThroughHandle(HANDLE handle, const std::string& target)
{
    const int characters = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
    if (characters <= 1)
        return false;
    const size_t nameBytes = static_cast<size_t>(characters - 1) * sizeof(WCHAR);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, info->FileName, characters);
    return SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

bool WriteWhole(HANDLE file, const void* data, DWORD count, DWORD& error)
{
    DWORD written = 0;
    if (!WriteFile(file, data, count, &written, nullptr) || written != count) {
        error = GetLastError();
        if (error == ERROR_SUCCESS)
            error = ERROR_DISK_FULL;   // a short write without a reason
        return false;
    }
    return true;
}

std::string FileNameOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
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

SavedArchive::SavedArchive(const std::string& path) : m_path(path) {}

SavedArchive::~SavedArchive()
{
    if (!m_committed)
        Discard();
}

bool SavedArchive::CreateBeside(const char* suffix, ScopedHandle& handle)
{
    static LONG counter = 0;
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[MAX_PATH + 64];
        snprintf(name, sizeof name, "%s%s.%lu-%lu.partial", m_path.c_str(), suffix,
                 static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(InterlockedIncrement(&counter)));
        // No sharing and a new file only: nothing that was there, a link least of all, is used.
        handle.Reset(CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (handle)
            return true;
        m_error = GetLastError();
        if (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool SavedArchive::Create()
{
    m_error = ERROR_SUCCESS;
    return CreateBeside("", m_archive);
}

bool SavedArchive::Commit(const std::string& hexDigest)
{
    const std::string line = ChecksumLine(hexDigest, FileNameOf(m_path));
    if (!m_archive || !CreateBeside(".sha256", m_checksum)
        || !WriteWhole(m_checksum.get(), line.data(), static_cast<DWORD>(line.size()), m_error)
        || !FlushFileBuffers(m_archive.get())) {
        if (m_error == ERROR_SUCCESS)
            m_error = GetLastError();
        Discard();
        return false;
    }
    if (!RenameThroughHandle(m_archive.get(), m_path)) {
        m_error = GetLastError();
        Discard();
        return false;
    }
    if (!RenameThroughHandle(m_checksum.get(), m_path + ".sha256")) {
        // The archive went under its name already: it goes again, so that no archive is left
        // without the checksum it is announced with.
        m_error = GetLastError();
        Discard();
        return false;
    }
    m_committed = true;
    m_archive.Reset();
    m_checksum.Reset();
    return true;
}

void SavedArchive::Discard()
{
    for (ScopedHandle* handle : { &m_archive, &m_checksum }) {
        if (*handle)
            DeleteThroughHandle(handle->get());
        handle->Reset();
    }
}

bool CopyArchiveBytes(HANDLE source, unsigned long long size, HANDLE destination, Sha256& digest, DWORD& error)
{
    std::vector<char> buffer(kCopyBlock);
    unsigned long long done = 0;
    while (done < size) {
        const DWORD wanted = size - done < kCopyBlock ? static_cast<DWORD>(size - done) : kCopyBlock;
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), wanted, &got, &at) || got != wanted) {
            error = got != wanted && GetLastError() == ERROR_SUCCESS ? ERROR_HANDLE_EOF : GetLastError();
            return false;
        }
        if (!WriteWhole(destination, buffer.data(), got, error))
            return false;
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
        if (saved.error() != ERROR_SUCCESS)
            error = saved.error();
        saved.Discard();
        MessageBoxA(owner, ArchiveNotSavedText(path, error).c_str(), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    ShowArchiveSaved(owner, path, size, digest.HexDigest());
    return true;
}
