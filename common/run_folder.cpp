// The run folder: created with its access list in one call (never opened where something
// already is), checked on a handle of its own, held open without delete sharing while the run
// lives, and removed with DeleteFolderTree.
#include "run_folder.h"

#include <ntsecapi.h>
#include <sddl.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <stdexcept>
#include <vector>

#include "admin_check.h"
#include "folder_tree.h"
#include "checked_file.h"
#include "scoped_handles.h"
#include "windows_error.h"

const char kRunFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

namespace {

// Fresh names tried before giving up: each is 128 random bits, so a second try means someone
// planted the name.
const unsigned kNameAttempts = 4;

std::string g_active;
std::vector<std::string> g_left;

// "Supportal-{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of 128 random bits.
bool NewFolderName(std::string& name)
{
    unsigned char b[16];
    if (!RtlGenRandom(b, sizeof b))
        return false;
    char text[64];
    snprintf(text, sizeof text,
             "Supportal-{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
             b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    name = text;
    return true;
}

// Whether `name` has the form NewFolderName gives: "Supportal-{" 8-4-4-4-12 hex digits "}".
bool IsRunFolderName(const char* name)
{
    static const char kForm[] = "Supportal-{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (strlen(name) != sizeof kForm - 1)
        return false;
    for (size_t i = 0; i < sizeof kForm - 1; ++i) {
        const bool matches = kForm[i] == 'X' ? isxdigit(static_cast<unsigned char>(name[i])) != 0 : name[i] == kForm[i];
        if (!matches)
            return false;
    }
    return true;
}

// The text form of the process user's SID; empty when it cannot be read.
std::string ProcessUserSid()
{
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return std::string();
    const ScopedHandle token(opened);
    std::vector<BYTE> buffer(256);
    DWORD size = 0;
    std::string text;
    if (GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
        char* sid = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    return text;
}

// The list the folder is made with. A user without administrator rights could not give the
// Administrators the folder, nor write into it without an entry of his own; such a run gains
// no rights over the user's own programs, so the user is let in too.
std::string FolderSecurity()
{
    if (IsUserAdministrator())
        return kRunFolderSecurity;
    const std::string user = ProcessUserSid();
    std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!user.empty())
        sddl += "(A;OICI;FA;;;" + user + ")";
    return sddl;
}

} // namespace

RunFolder::RunFolder()
{
    const std::string temp = WindowsFolderFile("Temp");
    if (temp.empty()) {
        m_error = FailureText("The Windows folder could not be found.", ERROR_PATH_NOT_FOUND);
        return;
    }
    const std::string parent = LongFullPath(temp.c_str());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(FolderSecurity().c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        m_error = FailureText("The access list of the folder for this run's files could not be made.", GetLastError());
        return;
    }
    SECURITY_ATTRIBUTES attributes = { sizeof attributes, descriptor, FALSE };
    std::string created;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (unsigned attempt = 0; attempt < kNameAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
        std::string name;
        char path[MAX_PATH];
        if (!NewFolderName(name)) {
            error = GetLastError();
            break;
        }
        if (!JoinPath(path, parent.c_str(), name.c_str())) {
            error = ERROR_FILENAME_EXCED_RANGE;
            break;
        }
        // Fails where anything already is, a link included: nothing planted is ever used.
        if (CreateDirectoryA(path, &attributes)) {
            created = path;
            break;
        }
        error = GetLastError();
    }
    LocalFree(descriptor);
    if (created.empty()) {
        m_error = FailureText("The folder for this run's files could not be made in " + parent + ".", error);
        return;
    }

    // The folder itself, where it was asked for, and no link.
    HANDLE folder = CreateFileA(created.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        m_error = FailureText("The folder for this run's files, " + created + ", could not be opened.", GetLastError());
        return;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    const std::string expected = LongFullPath(created.c_str());
    if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag)
        || (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_DIRECTORY
        || !HasFinalPath(folder, expected)) {
        CloseHandle(folder);
        m_error = FailureText("The folder for this run's files, " + created + ", is reached through a link.",
                            ERROR_FILE_INVALID);
        return;
    }
    m_folder = folder;
    m_path = expected;
    m_previous = g_active;
    g_active = m_path;
}

RunFolder::~RunFolder()
{
    if (!ok())
        return;
    if (g_active == m_path)
        g_active = m_previous;
    CloseHandle(m_folder);
    if (!DeleteFolderTree(m_path.c_str()))
        g_left.push_back(m_path);
}

std::string ActiveRunFolder()
{
    return g_active;
}

std::string RunFilePath(const char* name)
{
    if (g_active.empty())
        throw std::runtime_error(std::string("No run folder for the file ") + name);
    char path[MAX_PATH];
    if (!JoinPath(path, g_active.c_str(), name))
        throw std::runtime_error("Path too long in the run folder: " + g_active + " + " + name);
    return path;
}

unsigned RemoveGoneRunFolders()
{
    const std::string temp = WindowsFolderFile("Temp");
    if (temp.empty())
        return 0;
    WIN32_FIND_DATAA found;
    std::vector<std::string> names;
    {
        ScopedFind find(FindFirstFileA((temp + "\\Supportal-{*}").c_str(), &found));
        if (!find)
            return 0;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsRunFolderName(found.cFileName))
                names.push_back(found.cFileName);
        } while (FindNextFileA(find.get(), &found));
    }
    unsigned removed = 0;
    for (const std::string& name : names) {
        const std::string path = temp + "\\" + name;
        if (path != g_active && DeleteFolderTree(path.c_str()))
            ++removed;
    }
    return removed;
}

bool RemoveLeftRunFolders()
{
    std::vector<std::string> stay;
    for (const std::string& folder : g_left) {
        if (!DeleteFolderTree(folder.c_str()) && GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
            stay.push_back(folder);
    }
    g_left.swap(stay);
    return g_left.empty();
}
