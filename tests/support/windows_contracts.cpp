// The import patching behind WindowsContracts and the checks that stand in for the imports.
#include "windows_contracts.h"

#include "security_fixtures.h"

#include <windows.h>
#include <aclapi.h>
#include <ctype.h>
#include <sddl.h>
#include <string.h>

#include <map>
#include <mutex>
#include <set>

namespace {

// --- State of the rules -------------------------------------------------------------------

// The clipboard is opened per thread; the rule follows the thread that opened it.
thread_local bool t_openedWithoutOwner = false;
thread_local bool t_ownerless = false;

std::mutex g_readOnlyLock;
std::set<std::string> g_readOnly;   // full paths, upper case
std::set<std::string> g_denied;     // the same lock
std::set<std::string> g_unreadable; // the same lock
std::map<std::string, std::string> g_createdWith;   // folder -> owner and list given (SDDL); the same lock
std::set<std::string> g_adminsDenied;               // lists that keep the administrators out; the same lock
std::map<std::string, std::string> g_kept;          // entry -> its owner and list as last set (SDDL); the same lock
std::set<std::string> g_userReadOnly;               // folders users may not add to or rename into; the same lock

std::string Key(const char* path)
{
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    std::string key = length && length < sizeof full ? full : path;
    for (char& c : key)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
}

bool IsMarked(const char* path)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    return g_readOnly.count(Key(path)) != 0;
}

bool IsDenied(const char* path)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    return g_denied.count(Key(path)) != 0;
}

bool IsUnreadable(const char* path)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    return g_unreadable.count(Key(path)) != 0;
}

bool IsAdminsDenied(const char* path)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    return g_adminsDenied.count(Key(path)) != 0;
}

// Whether this thread impersonates a token that is not an enabled member of the Administrators.
bool ActsAsUser()
{
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return false;
    CloseHandle(token);
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = TRUE;
    // Without a token given, the thread's own impersonation token is asked.
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size))
        CheckTokenMembership(nullptr, administrators, &member);
    return !member;
}

// Whether this thread impersonates a token of the identification level, which may be asked
// about but cannot open anything.
bool ImpersonatesForIdentificationOnly()
{
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return false;
    SECURITY_IMPERSONATION_LEVEL level = SecurityImpersonation;
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size) != FALSE;
    CloseHandle(token);
    return known && level < SecurityImpersonation;
}

// The folder that holds `path` (as Key gives it).
std::string FolderKey(const char* path)
{
    std::string key = Key(path);
    const size_t separator = key.find_last_of('\\');
    return separator == std::string::npos ? std::string() : key.substr(0, separator);
}

bool IsUserReadOnlyFolder(const std::string& folderKey)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    return g_userReadOnly.count(folderKey) != 0;
}

// The access an open of an entry whose list keeps the administrators out is granted: nothing
// but its attributes, unless the open uses backup semantics with the backup privilege (for
// reading) and the restore privilege (for writing) enabled; changing the owner with the
// take-ownership privilege; reading and changing the list once the Administrators own it.
bool AdminOpenAllowed(const std::string& key, DWORD access, DWORD flags)
{
    const DWORD free = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const DWORD reading = READ_CONTROL | FILE_READ_DATA | FILE_READ_EA | FILE_EXECUTE | GENERIC_READ | GENERIC_EXECUTE;
    DWORD wanted = access & ~free;
    if (wanted == 0)
        return true;
    if (flags & FILE_FLAG_BACKUP_SEMANTICS) {
        if (PrivilegeEnabled(SE_BACKUP_NAME))
            wanted &= ~reading;
        if (PrivilegeEnabled(SE_RESTORE_NAME))
            wanted &= reading;
        if (wanted == 0)
            return true;
    }
    if (wanted == WRITE_OWNER && PrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME))
        return true;
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    const auto kept = g_kept.find(key);
    const bool owned = kept != g_kept.end() && kept->second.compare(0, 4, "O:BA") == 0
                       && (kept->second.size() == 4 || kept->second[4] == 'D' || kept->second[4] == 'G');
    return owned && (wanted & ~(READ_CONTROL | WRITE_DAC)) == 0;
}

// The SDDL `kept` with the parts of `descriptor` that `what` names put in its place.
std::string WithParts(const std::string& kept, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor)
{
    const size_t daclAt = kept.find("D:");
    std::string owner = kept.substr(0, daclAt);
    std::string dacl = daclAt == std::string::npos ? std::string() : kept.substr(daclAt);
    char* text = nullptr;
    if ((what & OWNER_SECURITY_INFORMATION)
        && ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION,
                                                                &text, nullptr)) {
        owner = text;
        LocalFree(text);
    }
    if ((what & DACL_SECURITY_INFORMATION)
        && ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                &text, nullptr)) {
        dacl = text;
        LocalFree(text);
    }
    return owner + dacl;
}

// --- The real functions and their checked stand-ins ----------------------------------------

// The entries of g_patches, in order.
enum PatchIndex { OPEN_CLIPBOARD, EMPTY_CLIPBOARD, SET_CLIPBOARD_DATA, CLOSE_CLIPBOARD, DELETE_FILE,
                  GET_FILE_ATTRIBUTES, SET_FILE_ATTRIBUTES, SET_NAMED_SECURITY_INFO, GET_NAMED_SECURITY_INFO,
                  CREATE_FILE, SET_FILE_INFORMATION_BY_HANDLE, GET_SECURITY_INFO, SET_KERNEL_OBJECT_SECURITY,
                  SET_SECURITY_INFO, CREATE_DIRECTORY };

// The real function behind a patched entry. The stand-ins call it through this pointer: a
// plain call from this program would come back through the patched entry.
template <typename Fn>
Fn Real(PatchIndex index);

using OpenClipboardFn = BOOL(WINAPI*)(HWND);
using EmptyClipboardFn = BOOL(WINAPI*)();
using SetClipboardDataFn = HANDLE(WINAPI*)(UINT, HANDLE);
using CloseClipboardFn = BOOL(WINAPI*)();
using DeleteFileAFn = BOOL(WINAPI*)(LPCSTR);
using GetFileAttributesAFn = DWORD(WINAPI*)(LPCSTR);
using SetFileAttributesAFn = BOOL(WINAPI*)(LPCSTR, DWORD);
using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using SetFileInformationByHandleFn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
using GetNamedSecurityInfoAFn = DWORD(WINAPI*)(LPCSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*,
                                                PACL*, PSECURITY_DESCRIPTOR*);
using SetNamedSecurityInfoAFn = DWORD(WINAPI*)(LPSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
using GetSecurityInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                         PSECURITY_DESCRIPTOR*);
using SetKernelObjectSecurityFn = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
using SetSecurityInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
using CreateDirectoryAFn = BOOL(WINAPI*)(LPCSTR, LPSECURITY_ATTRIBUTES);

std::string HandlePath(HANDLE handle);
std::string FinalPathOf(const char* path);

BOOL WINAPI CheckedOpenClipboard(HWND owner)
{
    const BOOL opened = Real<OpenClipboardFn>(OPEN_CLIPBOARD)(owner);
    if (opened) {
        t_openedWithoutOwner = owner == nullptr;
        t_ownerless = false;
    }
    return opened;
}

BOOL WINAPI CheckedEmptyClipboard()
{
    const BOOL emptied = Real<EmptyClipboardFn>(EMPTY_CLIPBOARD)();
    if (emptied && t_openedWithoutOwner)
        t_ownerless = true;
    return emptied;
}

HANDLE WINAPI CheckedSetClipboardData(UINT format, HANDLE data)
{
    if (t_ownerless) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    return Real<SetClipboardDataFn>(SET_CLIPBOARD_DATA)(format, data);
}

BOOL WINAPI CheckedCloseClipboard()
{
    t_openedWithoutOwner = t_ownerless = false;
    return Real<CloseClipboardFn>(CLOSE_CLIPBOARD)();
}

BOOL WINAPI CheckedDeleteFileA(LPCSTR path)
{
    if (path && (IsMarked(path) || IsDenied(path))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Real<DeleteFileAFn>(DELETE_FILE)(path);
}

DWORD WINAPI CheckedGetFileAttributesA(LPCSTR path)
{
    const DWORD attributes = Real<GetFileAttributesAFn>(GET_FILE_ATTRIBUTES)(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && path && IsMarked(path))
        return (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL WINAPI CheckedSetFileAttributesA(LPCSTR path, DWORD attributes)
{
    if (path && IsDenied(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const BOOL set = Real<SetFileAttributesAFn>(SET_FILE_ATTRIBUTES)(path, attributes);
    if (set && path) {
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            g_readOnly.insert(Key(path));
        else
            g_readOnly.erase(Key(path));
    }
    return set;
}

// The entries a file (or a folder, with `folder`) inside a folder with the list `parent`
// inherits, as Windows passes them down: those meant for it, marked inherited.
PACL InheritedFrom(PACL parent, bool folder)
{
    ACL_SIZE_INFORMATION size;
    if (!GetAclInformation(parent, &size, sizeof size, AclSizeInformation))
        return nullptr;
    const DWORD bytes = size.AclBytesInUse;
    PACL acl = static_cast<PACL>(LocalAlloc(LPTR, bytes));
    if (!acl || !InitializeAcl(acl, bytes, ACL_REVISION))
        return acl;
    for (DWORD index = 0; index < parent->AceCount; ++index) {
        void* raw = nullptr;
        if (!GetAce(parent, index, &raw))
            continue;
        const ACE_HEADER* entry = static_cast<const ACE_HEADER*>(raw);
        if (!(entry->AceFlags & (folder ? CONTAINER_INHERIT_ACE : OBJECT_INHERIT_ACE)))
            continue;
        std::string copy(reinterpret_cast<const char*>(entry), entry->AceSize);
        ACE_HEADER* header = reinterpret_cast<ACE_HEADER*>(&copy[0]);
        header->AceFlags = static_cast<BYTE>((folder ? (entry->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) : 0)
                                             | INHERITED_ACE);
        AddAce(acl, ACL_REVISION, MAXDWORD, &copy[0], entry->AceSize);
    }
    return acl;
}

// Windows passes a folder's new list on to everything inside it: each file and folder below,
// found by name as the system's own walk finds it, gets the inherited entries. A hard link is
// a name of its file, so the file gets them wherever its other names lie.
void PassOnToContents(const std::string& folder, PACL folderAcl)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        PACL acl = InheritedFrom(folderAcl, isFolder);
        if (!acl)
            continue;
        const std::string path = folder + "\\" + name;
        // Set as Windows sets it, on the object alone (the same call maps a list onto the mode
        // bits under Wine).
        HANDLE object = Real<CreateFileAFn>(CREATE_FILE)(path.c_str(), READ_CONTROL | WRITE_DAC,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (object != INVALID_HANDLE_VALUE) {
            SECURITY_DESCRIPTOR descriptor;
            InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
            Real<SetKernelObjectSecurityFn>(SET_KERNEL_OBJECT_SECURITY)(object, DACL_SECURITY_INFORMATION, &descriptor);
            CloseHandle(object);
        }
        if (isFolder)
            PassOnToContents(path, acl);
        LocalFree(acl);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

DWORD WINAPI CheckedSetNamedSecurityInfoA(LPSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                                          PSID owner, PSID group, PACL dacl, PACL sacl)
{
    const DWORD error = Real<SetNamedSecurityInfoAFn>(SET_NAMED_SECURITY_INFO)(name, type, what, owner, group,
                                                                               dacl, sacl);
    if (error == ERROR_SUCCESS && type == SE_FILE_OBJECT && name && (what & DACL_SECURITY_INFORMATION) && dacl) {
        const DWORD attributes = Real<GetFileAttributesAFn>(GET_FILE_ATTRIBUTES)(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            PassOnToContents(name, dacl);
    }
    if (error == ERROR_SUCCESS && type == SE_FILE_OBJECT && name && (what & DACL_SECURITY_INFORMATION) && dacl) {
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        g_denied.erase(Key(name));
    }
    if (error == ERROR_SUCCESS && type == SE_FILE_OBJECT && name
        && (what & (DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION))) {
        const std::string finalPath = FinalPathOf(name);
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        g_createdWith.erase(Key(finalPath.c_str()));   // no longer what it was made with
    }
    if (error == ERROR_SUCCESS && type == SE_FILE_OBJECT && name && (what & OWNER_SECURITY_INFORMATION) && owner) {
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        g_unreadable.erase(Key(name));   // an owner may always read the security
    }
    return error;
}

DWORD WINAPI CheckedGetNamedSecurityInfoA(LPCSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
                                          PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor)
{
    if (type == SE_FILE_OBJECT && name && IsUnreadable(name))
        return ERROR_ACCESS_DENIED;
    return Real<GetNamedSecurityInfoAFn>(GET_NAMED_SECURITY_INFO)(name, type, what, owner, group, dacl, sacl,
                                                                  descriptor);
}

// Through a handle the rules hold as by name: a file marked with DenyReadingSecurity refuses
// to have its security read until it gets a new owner.
DWORD WINAPI CheckedGetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
                                    PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor)
{
    if (type == SE_FILE_OBJECT) {
        const std::string path = HandlePath(handle);
        if (!path.empty() && IsUnreadable(path.c_str()))
            return ERROR_ACCESS_DENIED;
        // A folder made with a descriptor answers with the owner and list it was given.
        std::string given;
        if (!path.empty() && descriptor && !group && !sacl
            && (what & ~(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION)) == 0) {
            std::lock_guard<std::mutex> lock(g_readOnlyLock);
            const auto kept = g_kept.find(Key(path.c_str()));
            const auto found = g_createdWith.find(Key(path.c_str()));
            if (kept != g_kept.end())
                given = kept->second;
            else if (found != g_createdWith.end())
                given = found->second;
        }
        PSECURITY_DESCRIPTOR made = nullptr;
        if (!given.empty()
            && ConvertStringSecurityDescriptorToSecurityDescriptorA(given.c_str(), SDDL_REVISION_1, &made, nullptr)) {
            BOOL present = FALSE;
            BOOL defaulted = FALSE;
            PSID madeOwner = nullptr;
            PACL madeDacl = nullptr;
            GetSecurityDescriptorOwner(made, &madeOwner, &defaulted);
            GetSecurityDescriptorDacl(made, &present, &madeDacl, &defaulted);
            if (owner)
                *owner = (what & OWNER_SECURITY_INFORMATION) ? madeOwner : nullptr;
            if (dacl)
                *dacl = (what & DACL_SECURITY_INFORMATION) ? madeDacl : nullptr;
            *descriptor = made;
            return ERROR_SUCCESS;
        }
    }
    return Real<GetSecurityInfoFn>(GET_SECURITY_INFO)(handle, type, what, owner, group, dacl, sacl, descriptor);
}

// A new list set on a file's handle lifts DenyDelete, a new owner DenyReadingSecurity. The
// call sets the one object only, on Windows as on Wine: nothing is passed on.
BOOL WINAPI CheckedSetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor)
{
    const BOOL set = Real<SetKernelObjectSecurityFn>(SET_KERNEL_OBJECT_SECURITY)(handle, what, descriptor);
    const std::string path = HandlePath(handle);
    if (set && !path.empty()) {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        PSID owner = nullptr;
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        if (what & (DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION))
            g_createdWith.erase(Key(path.c_str()));
        const auto kept = g_kept.find(Key(path.c_str()));
        if (kept != g_kept.end())
            kept->second = WithParts(kept->second, what, descriptor);
        if ((what & DACL_SECURITY_INFORMATION) && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)
            && present)
            g_adminsDenied.erase(Key(path.c_str()));
        if ((what & DACL_SECURITY_INFORMATION) && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)
            && present && dacl)
            g_denied.erase(Key(path.c_str()));
        if ((what & OWNER_SECURITY_INFORMATION) && GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner)
            g_unreadable.erase(Key(path.c_str()));
    }
    return set;
}

// The access a handle was opened with, as the system keeps it; 0 when it cannot be told.
ACCESS_MASK GrantedAccess(HANDLE handle)
{
    struct BasicInformation {   // PUBLIC_OBJECT_BASIC_INFORMATION
        ULONG attributes;
        ACCESS_MASK grantedAccess;
        ULONG handleCount;
        ULONG pointerCount;
        ULONG reserved[10];
    } information = {};
    using NtQueryObjectFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<NtQueryObjectFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    if (!query || query(handle, 0 /* ObjectBasicInformation */, &information, sizeof information, nullptr) < 0)
        return 0;
    return information.grantedAccess;
}

// A key's list set through a handle: Windows reads the old list and lists the subkeys to pass
// the inherited entries on, so the handle must allow both.
DWORD WINAPI CheckedSetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                                    PSID group, PACL dacl, PACL sacl)
{
    const ACCESS_MASK needed = READ_CONTROL | KEY_ENUMERATE_SUB_KEYS;
    if (type == SE_REGISTRY_KEY && (what & DACL_SECURITY_INFORMATION) && (GrantedAccess(handle) & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return Real<SetSecurityInfoFn>(SET_SECURITY_INFO)(handle, type, what, owner, group, dacl, sacl);
}

// A file marked with DenyDelete refuses an open that asks for DELETE or FILE_WRITE_ATTRIBUTES.
HANDLE WINAPI CheckedCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (path && (access & (DELETE | FILE_WRITE_ATTRIBUTES | GENERIC_WRITE | GENERIC_ALL)) && IsDenied(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (path && IsAdminsDenied(path) && !AdminOpenAllowed(Key(path), access, flags)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (path && ImpersonatesForIdentificationOnly()) {
        SetLastError(ERROR_BAD_IMPERSONATION_LEVEL);
        return INVALID_HANDLE_VALUE;
    }
    const bool creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    if (path && creates && ActsAsUser() && IsUserReadOnlyFolder(FolderKey(path))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return Real<CreateFileAFn>(CREATE_FILE)(path, access, share, security, disposition, flags, templateFile);
}

// A folder made with a descriptor keeps its owner and list, for reading back on a handle.
BOOL WINAPI CheckedCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security)
{
    const BOOL made = Real<CreateDirectoryAFn>(CREATE_DIRECTORY)(path, security);
    if (!made || !security || !security->lpSecurityDescriptor)
        return made;
    const DWORD error = GetLastError();
    // Known by its final path, which a handle to it gives whatever name it was made by.
    const std::string finalPath = FinalPathOf(path);
    char* text = nullptr;
    if (!finalPath.empty()
        && ConvertSecurityDescriptorToStringSecurityDescriptorA(security->lpSecurityDescriptor, SDDL_REVISION_1,
                                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                                &text, nullptr)) {
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        g_createdWith[Key(finalPath.c_str())] = text;
        LocalFree(text);
    }
    SetLastError(error);
    return made;
}

// The path of what `handle` is open on, without the "\\?\" prefix; empty when unknown.
std::string HandlePath(HANDLE handle)
{
    char path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof path)
        return std::string();
    return strncmp(path, "\\\\?\\", 4) == 0 ? std::string(path + 4) : std::string(path);
}

// The final path of what `path` names now; empty when it cannot be opened.
std::string FinalPathOf(const char* path)
{
    HANDLE object = Real<CreateFileAFn>(CREATE_FILE)(path, FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (object == INVALID_HANDLE_VALUE)
        return std::string();
    const std::string finalPath = HandlePath(object);
    CloseHandle(object);
    return finalPath;
}

// Through a handle the same rules hold as by name: a marked read-only file refuses the
// delete disposition until FileBasicInfo clears the attribute.
BOOL WINAPI CheckedSetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size)
{
    const std::string path = HandlePath(handle);
    if (!path.empty() && kind == FileDispositionInfo && data
        && static_cast<const FILE_DISPOSITION_INFO*>(data)->DeleteFile
        && (IsMarked(path.c_str()) || IsDenied(path.c_str()))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const BOOL set = Real<SetFileInformationByHandleFn>(SET_FILE_INFORMATION_BY_HANDLE)(handle, kind, data, size);
    const DWORD attributes = kind == FileBasicInfo && data ? static_cast<const FILE_BASIC_INFO*>(data)->FileAttributes : 0;
    if (set && !path.empty() && attributes) {
        std::lock_guard<std::mutex> lock(g_readOnlyLock);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            g_readOnly.insert(Key(path.c_str()));
        else
            g_readOnly.erase(Key(path.c_str()));
    }
    return set;
}

struct Patch {
    const char* module;     // the imported library, as the import table names it
    const char* function;
    void* checked;
    void** slots[4];        // the import address table entries (an import may be listed more than once)
    void* real;             // what the entries held before
};

Patch g_patches[] = {
    {"user32.dll", "OpenClipboard", reinterpret_cast<void*>(CheckedOpenClipboard), {}, nullptr},
    {"user32.dll", "EmptyClipboard", reinterpret_cast<void*>(CheckedEmptyClipboard), {}, nullptr},
    {"user32.dll", "SetClipboardData", reinterpret_cast<void*>(CheckedSetClipboardData), {}, nullptr},
    {"user32.dll", "CloseClipboard", reinterpret_cast<void*>(CheckedCloseClipboard), {}, nullptr},
    {"kernel32.dll", "DeleteFileA", reinterpret_cast<void*>(CheckedDeleteFileA), {}, nullptr},
    {"kernel32.dll", "GetFileAttributesA", reinterpret_cast<void*>(CheckedGetFileAttributesA), {}, nullptr},
    {"kernel32.dll", "SetFileAttributesA", reinterpret_cast<void*>(CheckedSetFileAttributesA), {}, nullptr},
    {"advapi32.dll", "SetNamedSecurityInfoA", reinterpret_cast<void*>(CheckedSetNamedSecurityInfoA), {}, nullptr},
    {"advapi32.dll", "GetNamedSecurityInfoA", reinterpret_cast<void*>(CheckedGetNamedSecurityInfoA), {}, nullptr},
    {"kernel32.dll", "CreateFileA", reinterpret_cast<void*>(CheckedCreateFileA), {}, nullptr},
    {"kernel32.dll", "SetFileInformationByHandle", reinterpret_cast<void*>(CheckedSetFileInformationByHandle), {},
     nullptr},
    {"advapi32.dll", "GetSecurityInfo", reinterpret_cast<void*>(CheckedGetSecurityInfo), {}, nullptr},
    {"advapi32.dll", "SetKernelObjectSecurity", reinterpret_cast<void*>(CheckedSetKernelObjectSecurity), {}, nullptr},
    {"advapi32.dll", "SetSecurityInfo", reinterpret_cast<void*>(CheckedSetSecurityInfo), {}, nullptr},
    {"kernel32.dll", "CreateDirectoryA", reinterpret_cast<void*>(CheckedCreateDirectoryA), {}, nullptr},
};

template <typename Fn>
Fn Real(PatchIndex index)
{
    // Before the patch is in place (or once it is gone) the entry itself is the real function.
    const Patch& patch = g_patches[index];
    if (patch.real)
        return reinterpret_cast<Fn>(patch.real);
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(patch.module), patch.function)));
}

void WriteSlot(void** slot, void* value)
{
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

// Finds the import address table entry of every patch in the test program's own image, by
// the names of its import lookup table.
void FindSlots()
{
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name; ++import) {
        const char* module = reinterpret_cast<const char*>(base + import->Name);
        if (!import->OriginalFirstThunk)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* function =
                reinterpret_cast<const char*>(reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            for (Patch& patch : g_patches) {
                if (_stricmp(patch.module, module) != 0 || strcmp(patch.function, function) != 0)
                    continue;
                for (void**& slot : patch.slots) {
                    if (!slot) {
                        slot = reinterpret_cast<void**>(&slots->u1.Function);
                        break;
                    }
                }
            }
        }
    }
}

} // namespace

WindowsContracts::WindowsContracts()
{
    FindSlots();
    for (Patch& patch : g_patches) {
        for (void** slot : patch.slots) {
            if (!slot)
                continue;
            if (!patch.real)
                patch.real = *slot;
            WriteSlot(slot, patch.checked);
        }
    }
}

WindowsContracts::~WindowsContracts()
{
    for (Patch& patch : g_patches) {
        for (void**& slot : patch.slots) {
            if (slot && patch.real)
                WriteSlot(slot, patch.real);
            slot = nullptr;
        }
        patch.real = nullptr;
    }
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_readOnly.clear();
    g_denied.clear();
    g_unreadable.clear();
    g_createdWith.clear();
    g_adminsDenied.clear();
    g_kept.clear();
    g_userReadOnly.clear();
}

void WindowsContracts::DenyAdministrators(const std::string& path, const std::string& sddl)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_adminsDenied.insert(Key(path.c_str()));
    g_kept[Key(path.c_str())] = sddl;
}

void WindowsContracts::KeepSecurity(const std::string& path, const std::string& sddl)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_kept[Key(path.c_str())] = sddl;
}

void WindowsContracts::DenyUserWrites(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_userReadOnly.insert(Key(folder.c_str()));
}

void WindowsContracts::DenyReadingSecurity(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_unreadable.insert(Key(path.c_str()));
}

void WindowsContracts::DenyDelete(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_denied.insert(Key(path.c_str()));
}

void WindowsContracts::MarkReadOnly(const std::string& path)
{
    const DWORD attributes = Real<GetFileAttributesAFn>(GET_FILE_ATTRIBUTES)(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        Real<SetFileAttributesAFn>(SET_FILE_ATTRIBUTES)(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    std::lock_guard<std::mutex> lock(g_readOnlyLock);
    g_readOnly.insert(Key(path.c_str()));
}

bool WindowsContracts::Checks(const char* function) const
{
    for (const Patch& patch : g_patches) {
        if (strcmp(patch.function, function) == 0)
            return patch.slots[0] != nullptr;
    }
    return false;
}
