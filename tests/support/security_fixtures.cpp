// Security and deletion fixtures: debugger output, box styles, recorded security calls, test keys,
// the restricted token and host snapshots.
#include "security_fixtures.h"

#include <sddl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <sstream>

#include "handle_deletion.h"
#include "host_command.h"
#include "test_files.h"

namespace {

// The CBT hook procedure is static, so it reaches the recorder of its own thread through this
// pointer. It is set by the constructor and cleared by the destructor, which means only one
// recorder per thread is seen at a time: a second one replaces the first, and the first's
// destructor then clears it for both.
thread_local BoxStyleRecorder* t_recorder = nullptr;
// The recording replacements are plain function pointers handed to SetAclCalls, so they find their
// queues and lists through this pointer. They use it without a check, so a RecordingAclCalls must
// be alive whenever the program calls them.
RecordingAclCalls* g_recording = nullptr;

// Returns empty for a null SID, such as an owner that is not part of the call, and "?" when
// conversion fails. Otherwise it returns the string form (for example S-1-5-18), and frees the
// system-allocated text with LocalFree.
std::string SidToText(PSID sid)
{
    if (!sid)
        return std::string();
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return "?";
    std::string result = text;
    LocalFree(text);
    return result;
}

// On failure it returns "error N" with the last error, so callers can compare success and failure
// as plain text.
std::string DescriptorToSddl(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION what)
{
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, what,
                                                              &text, nullptr))
        return "error " + std::to_string(GetLastError());
    std::string result = text;
    LocalFree(text);
    return result;
}

// Only the first Static child with the SS_ICON style is examined, because the loop returns from
// inside. Its icon handle is compared with the shared system icons from LoadIconA(nullptr, ...).
// The result is "other" for an unknown icon, and empty when there is no icon control or it holds
// no icon.
const char* IconName(HWND box)
{
    struct Known {
        LPCSTR id;
        const char* name;
    };
    static const Known kIcons[] = {
        {IDI_EXCLAMATION, "exclamation"}, {IDI_HAND, "stop"},
        {IDI_ASTERISK, "information"}, {IDI_QUESTION, "question"},
    };
    // Only direct children of the box are walked.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32];
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") != 0
            || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        const HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        for (const Known& known : kIcons) {
            if (icon && icon == LoadIconA(nullptr, known.id))
                return known.name;
        }
        return icon ? "other" : "";
    }
    return "";
}

} // namespace

BoxStyleRecorder::BoxStyleRecorder()
{
    t_recorder = this;
    // The hook covers only the current thread, so only boxes shown by this thread are recorded.
    m_hook = SetWindowsHookExA(WH_CBT, HookProc, nullptr, GetCurrentThreadId());
}

BoxStyleRecorder::~BoxStyleRecorder()
{
    UnhookWindowsHookEx(m_hook);
    t_recorder = nullptr;
}

// There is one action per caption, and registering a caption again replaces its action.
void BoxStyleRecorder::OnBox(const std::string& caption, std::function<void()> action)
{
    m_actions[caption] = std::move(action);
}

// On each HCBT_ACTIVATE of a dialog-class window, it records the caption, the buttons present and
// the icon, then runs any action registered for that exact caption. Because recording comes first,
// a box is recorded even when its action closes it. A box activated twice is recorded twice. The
// hook chain is always continued.
LRESULT CALLBACK BoxStyleRecorder::HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    char className[32] = "";
    if (code == HCBT_ACTIVATE && t_recorder && GetClassNameA(window, className, sizeof className)
        && lstrcmpA(className, "#32770") == 0) {
        BoxStyle style;
        char caption[256] = "";
        GetWindowTextA(window, caption, sizeof caption);
        style.caption = caption;
        static const struct { int id; const char* name; } kButtons[] = {
            {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDYES, "Yes"}, {IDNO, "No"}, {IDRETRY, "Retry"},
        };
        // Button names are joined without separators in a fixed order, so a box with OK and Cancel
        // gives "OKCancel" and a Yes/No box gives "YesNo".
        for (const auto& button : kButtons) {
            if (GetDlgItem(window, button.id))
                style.buttons += button.name;
        }
        style.icon = IconName(window);
        t_recorder->m_styles.push_back(style);
        auto action = t_recorder->m_actions.find(style.caption);
        if (action != t_recorder->m_actions.end())
            action->second();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

RecordingAclCalls::RecordingAclCalls()
{
    m_calls.setNamedSecurityInfo = SetNamedSecurityInfoRecorded;
    m_calls.adjustTokenPrivileges = AdjustTokenPrivilegesRecorded;
    m_calls.setKernelObjectSecurity = SetKernelObjectSecurityRecorded;
    // The pointer is set before the table is installed, so the first redirected call already finds
    // it. The destructor undoes the two steps in reverse order.
    g_recording = this;
    SetAclCalls(&m_calls);
}

RecordingAclCalls::~RecordingAclCalls()
{
    SetAclCalls(nullptr);
    g_recording = nullptr;
}

// Records the target, type, parts, owner and, only when the DACL is part of the call, the DACL as
// SDDL. A queued result is returned without applying anything: with securityResults holding
// {ERROR_ACCESS_DENIED}, the first call returns 5 and the next falls through. With no queued
// result, only registry keys are really changed; other objects report success untouched.
DWORD WINAPI RecordingAclCalls::SetNamedSecurityInfoRecorded(LPSTR name, SE_OBJECT_TYPE type,
                                                             SECURITY_INFORMATION what, PSID owner,
                                                             PSID group, PACL dacl, PACL sacl)
{
    AppliedSecurity call;
    call.name = name;
    call.type = type;
    call.what = what;
    call.owner = SidToText(owner);
    if (what & DACL_SECURITY_INFORMATION)
        call.dacl = AclToSddl(dacl);
    g_recording->applied.push_back(call);
    if (!g_recording->securityResults.empty()) {
        const DWORD result = g_recording->securityResults.front();
        g_recording->securityResults.pop_front();
        return result;
    }
    if (type == SE_REGISTRY_KEY)
        return SetNamedSecurityInfoA(name, type, what, owner, group, dacl, sacl);
    return ERROR_SUCCESS;
}

// A handle-based call is recorded under the file's final path with throughHandle set. Owner and
// DACL are read out of the descriptor only when `what` names them, and a DACL that is absent from
// the descriptor is recorded as "null". A queued result also becomes the last error, and TRUE is
// returned only for ERROR_SUCCESS. The descriptor is never applied.
BOOL WINAPI RecordingAclCalls::SetKernelObjectSecurityRecorded(HANDLE handle, SECURITY_INFORMATION what,
                                                               PSECURITY_DESCRIPTOR descriptor)
{
    AppliedSecurity call;
    call.name = FinalPath(handle);
    call.throughHandle = true;
    call.type = SE_FILE_OBJECT;
    call.what = what;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (what & OWNER_SECURITY_INFORMATION)
        GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    call.owner = SidToText(owner);
    if (what & DACL_SECURITY_INFORMATION) {
        BOOL present = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        call.dacl = AclToSddl(present ? dacl : nullptr);
    }
    g_recording->applied.push_back(call);
    if (!g_recording->securityResults.empty()) {
        const DWORD result = g_recording->securityResults.front();
        g_recording->securityResults.pop_front();
        SetLastError(result);
        return result == ERROR_SUCCESS;
    }
    return TRUE;
}

// Only the first privilege entry is recorded, by name and attributes, and the token itself is
// never touched. The last error is set even when the result is TRUE, so a queued {TRUE,
// ERROR_NOT_ALL_ASSIGNED} reproduces a partial success. With nothing queued, the answer is TRUE
// with ERROR_SUCCESS.
BOOL WINAPI RecordingAclCalls::AdjustTokenPrivilegesRecorded(HANDLE, BOOL, PTOKEN_PRIVILEGES newState,
                                                             DWORD, PTOKEN_PRIVILEGES, PDWORD)
{
    PrivilegeChange change;
    char name[128] = "";
    DWORD length = sizeof name;
    LookupPrivilegeNameA(nullptr, &newState->Privileges[0].Luid, name, &length);
    change.privilege = name;
    change.attributes = newState->Privileges[0].Attributes;
    g_recording->privilegeChanges.push_back(change);
    PrivilegeAnswer answer = {TRUE, ERROR_SUCCESS};
    if (!g_recording->privilegeAnswers.empty()) {
        answer = g_recording->privilegeAnswers.front();
        g_recording->privilegeAnswers.pop_front();
    }
    SetLastError(answer.lastError);
    return answer.result;
}

// Wraps the ACL in an absolute descriptor on the stack so that the converter can render just the
// DACL. A null ACL gives "null", which keeps it apart from an empty one.
std::string AclToSddl(PACL acl)
{
    if (!acl)
        return "null";
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    return DescriptorToSddl(&descriptor, DACL_SECURITY_INFORMATION);
}

std::string ReadSecurity(const std::string& objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION what)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Only the parts named in `what` are read. Any failure gives "error N", in the same form as
    // DescriptorToSddl.
    const DWORD error = GetNamedSecurityInfoA(objectName.c_str(), type, what, nullptr, nullptr,
                                              nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "error " + std::to_string(error);
    std::string result = DescriptorToSddl(descriptor, what);
    LocalFree(descriptor);
    return result;
}

std::string ReadSecurityOnHandle(const std::string& path, SECURITY_INFORMATION what)
{
    // The handle is opened with READ_CONTROL only. Backup semantics let folders open, and
    // OPEN_REPARSE_POINT reads a link's own security rather than its target's. Full sharing lets
    // this work while others hold the file open.
    HANDLE object = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (object == INVALID_HANDLE_VALUE)
        return "error " + std::to_string(GetLastError());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor);
    CloseHandle(object);
    if (error != ERROR_SUCCESS)
        return "error " + std::to_string(error);
    std::string result = DescriptorToSddl(descriptor, what);
    LocalFree(descriptor);
    return result;
}

// Applies the owner and DACL parsed from the SDDL; the group and SACL are never set. A part
// missing from the SDDL is passed as null. A parse failure returns the last error; otherwise the
// result of SetNamedSecurityInfoA is returned.
DWORD ApplySecurity(const std::string& objectName, SE_OBJECT_TYPE type, const std::string& sddl,
                    SECURITY_INFORMATION what)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    // SetNamedSecurityInfoA takes a non-const string, hence the copy.
    std::string name = objectName;
    const DWORD error = SetNamedSecurityInfoA(&name[0], type, what, owner, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return error;
}

TestKey::TestKey(const std::string& name, DWORD options)
{
    m_subkey = "Software\\SupportalRepairTest\\" + name + " " + std::to_string(GetCurrentProcessId());
    m_objectName = "MACHINE\\" + m_subkey;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_subkey.c_str(), 0, nullptr, options, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}

TestKey::~TestKey()
{
    // A list that denies everyone would keep the key: put back an open one first. A key
    // that only SYSTEM may change stays (volatile ones go with the Wine session).
    ApplySecurity(m_objectName, SE_REGISTRY_KEY, "D:NO_ACCESS_CONTROL", DACL_SECURITY_INFORMATION);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_subkey.c_str());
}

// A probe only: it returns the error from opening with `access`, and closes the key at once on
// success.
LONG TestKey::Open(REGSAM access) const
{
    HKEY key = nullptr;
    const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_subkey.c_str(), 0, access, &key);
    if (error == ERROR_SUCCESS)
        RegCloseKey(key);
    return error;
}

// The process's token with the Administrators group made deny-only, as an impersonation token;
// null on failure. The caller closes it.
HANDLE NewRestrictedToken()
{
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process))
        return nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Builds the built-in Administrators SID, S-1-5-32-544.
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                             0, 0, 0, &administrators);
    SID_AND_ATTRIBUTES disable = {administrators, 0};
    HANDLE restricted = nullptr;
    HANDLE impersonation = nullptr;
    // A single entry in the SIDs-to-disable list makes that group deny-only. The result is
    // duplicated as an impersonation token, because both SetThreadToken and AccessCheck take one.
    if (CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted))
        DuplicateTokenEx(restricted, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                         TokenImpersonation, &impersonation);
    if (restricted)
        CloseHandle(restricted);
    FreeSid(administrators);
    CloseHandle(process);
    return impersonation;
}


RestrictedTokenScope::RestrictedTokenScope()
{
    HANDLE impersonation = NewRestrictedToken();
    if (!impersonation)
        return;
    // m_active is true only when impersonation took hold, so the destructor reverts only then. The
    // handle can be closed at once because the thread keeps its own reference.
    m_active = SetThreadToken(nullptr, impersonation) != FALSE;
    CloseHandle(impersonation);
}

// Returns 1 when every desired right is granted, 0 when any is refused, and -1 when the descriptor
// or the restricted token cannot be made or the check itself fails.
int UserAccessCheck(const std::string& dacl, SE_OBJECT_TYPE type, DWORD desired)
{
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    if (type == SE_REGISTRY_KEY)
        mapping = {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
    // AccessCheck wants an owner and a group; SYSTEM owns it, so no owner rights reach the user.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(("O:SYG:SY" + dacl).c_str(),
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return -1;
    HANDLE token = NewRestrictedToken();
    int answer = -1;
    if (token) {
        PRIVILEGE_SET privileges;
        DWORD privilegesLength = sizeof privileges;
        DWORD granted = 0;
        BOOL status = FALSE;
        // Generic bits must be mapped before AccessCheck. For example, GENERIC_READ on a file
        // becomes FILE_GENERIC_READ.
        MapGenericMask(&desired, &mapping);
        if (AccessCheck(descriptor, token, desired, &mapping, &privileges, &privilegesLength,
                        &granted, &status))
            answer = status && (granted & desired) == desired ? 1 : 0;
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return answer;
}

RestrictedTokenScope::~RestrictedTokenScope()
{
    if (m_active)
        RevertToSelf();
}

// Walks the folder on the host and maps each relative path, the root excluded, to "dir", "file
// <size> <md5>", or "link -> <target>". Links are reported rather than followed. *ok turns true
// only after the command ran and exited 0, so an empty map with ok set means an empty folder.
std::map<std::string, std::string> HostSnapshot(const std::string& windowsFolder, bool* ok)
{
    static const char kScript[] =
        "import hashlib, os, sys\n"
        "root = sys.argv[1]\n"
        "for folder, dirs, files in os.walk(root):\n"
        "    for name in sorted(dirs + files):\n"
        "        path = os.path.join(folder, name)\n"
        "        rel = os.path.relpath(path, root)\n"
        "        if os.path.islink(path):\n"
        "            print(rel + '\\t' + 'link -> ' + os.readlink(path))\n"
        "        elif os.path.isdir(path):\n"
        "            print(rel + '\\tdir')\n"
        "        else:\n"
        "            data = open(path, 'rb').read()\n"
        "            print(rel + '\\tfile %d %s' % (len(data), hashlib.md5(data).hexdigest()))\n";
    std::map<std::string, std::string> entries;
    if (ok)
        *ok = false;
    const std::string unixFolder = UnixPath(windowsFolder);
    if (unixFolder.empty())
        return entries;
    // The quoted 'EOF' keeps the shell from expanding anything inside the script.
    const HostResult result = RunHostCommand("python3 - " + ShellQuote(unixFolder) + " <<'EOF'\n"
                                             + kScript + "EOF\n");
    if (!result.finished || result.exitCode != 0)
        return entries;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        // Lines without a tab are dropped.
        if (tab != std::string::npos)
            entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    if (ok)
        *ok = true;
    return entries;
}

// Maps "." for the root and each relative path to its permission bits as four octal digits, for
// example 0644. It uses lstat, so a link's own mode is given. Failure gives an empty map, just as
// an empty result would.
std::map<std::string, std::string> HostModes(const std::string& windowsFolder)
{
    static const char kScript[] =
        "import os, stat, sys\n"
        "root = sys.argv[1]\n"
        "print('.\\t%04o' % stat.S_IMODE(os.lstat(root).st_mode))\n"
        "for folder, dirs, files in os.walk(root):\n"
        "    for name in sorted(dirs + files):\n"
        "        path = os.path.join(folder, name)\n"
        "        print(os.path.relpath(path, root) + '\\t%04o' % stat.S_IMODE(os.lstat(path).st_mode))\n";
    std::map<std::string, std::string> entries;
    const std::string unixFolder = UnixPath(windowsFolder);
    if (unixFolder.empty())
        return entries;
    const HostResult result = RunHostCommand("python3 - " + ShellQuote(unixFolder) + " <<'EOF'\n"
                                             + kScript + "EOF\n");
    if (!result.finished || result.exitCode != 0)
        return entries;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return entries;
}

bool MakeHostHardLink(const std::string& linkWindowsPath, const std::string& targetWindowsPath)
{
    const std::string target = UnixPath(targetWindowsPath);
    // The link path is split at its last backslash, the folder is converted to its host form, and
    // the name is appended. A path with no backslash gives false.
    const size_t slash = linkWindowsPath.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : UnixPath(linkWindowsPath.substr(0, slash));
    if (target.empty() || folder.empty())
        return false;
    const HostResult made = RunHostCommand("ln " + ShellQuote(target) + " "
                                           + ShellQuote(folder + "/" + linkWindowsPath.substr(slash + 1)));
    return made.finished && made.exitCode == 0;
}

bool SetHostMode(const std::string& windowsPath, const std::string& mode)
{
    const std::string path = UnixPath(windowsPath);
    if (path.empty())
        return false;
    // The mode goes to chmod unquoted, as written (for example "0444" or "a-w").
    const HostResult changed = RunHostCommand("chmod " + mode + " " + ShellQuote(path));
    return changed.finished && changed.exitCode == 0;
}

bool PlantUnspellableFile(const std::string& folder)
{
    wchar_t wide[MAX_PATH];
    // The wide API keeps the non-ASCII name from passing through the ANSI code page. The MAX_PATH
    // - 8 limit leaves room for the six appended characters and the terminator. CREATE_NEW makes
    // the call fail when the file already exists.
    if (MultiByteToWideChar(CP_ACP, 0, (folder + "\\").c_str(), -1, wide, MAX_PATH - 8) <= 0)
        return false;
    wcscat(wide, L"\x4E2D\x6587.log");
    HANDLE planted = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (planted == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(planted);
    return true;
}

bool MakeHostSymlink(const std::string& linkWindowsPath, const std::string& targetWindowsPath)
{
    const std::string target = UnixPath(targetWindowsPath);
    const std::string link = UnixPath(linkWindowsPath);
    if (target.empty() || link.empty())
        return false;
    const HostResult result = RunHostCommand("ln -s " + ShellQuote(target) + " " + ShellQuote(link));
    return result.finished && result.exitCode == 0;
}

void WriteTestFile(const std::string& path, size_t size)
{
    CreateFolders(path.substr(0, path.find_last_of('\\')));
    std::string content(size, '\0');
    // The content is deterministic and depends on the path length. With a path of 10 characters,
    // byte 0 is 'a' + 10 % 26 = 'k' and byte 1 is 'a' + 17 = 'r'. A size of 0 gives empty content.
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + (i * 7 + path.size()) % 26);
    WriteTextFile(path, content);
}

// Delete sharing is not granted, so while the file is held, others cannot open it for deletion. A
// failed open leaves INVALID_HANDLE_VALUE.
HeldOpen::HeldOpen(const std::string& path)
    : m_file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr))
{
}

void HeldOpen::Release()
{
    // Release can be called again safely, because the handle is reset after closing.
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

bool PrivilegeEnabled(const char* name)
{
    HANDLE token = nullptr;
    // The thread token is tried first, so an active impersonation such as RestrictedTokenScope
    // counts. The process token is used otherwise.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)
        && !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    LUID luid;
    DWORD size = 0;
    // The first call only learns the needed size. It returns false when the name is unknown or the
    // query fails.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::string buffer(size ? size : 1, '\0');
    bool enabled = false;
    if (LookupPrivilegeValueA(nullptr, name, &luid) && size
        && GetTokenInformation(token, TokenPrivileges, &buffer[0], size, &size)) {
        const TOKEN_PRIVILEGES* held = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < held->PrivilegeCount; ++i) {
            if (held->Privileges[i].Luid.LowPart == luid.LowPart && held->Privileges[i].Luid.HighPart == luid.HighPart)
                enabled = (held->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    CloseHandle(token);
    return enabled;
}
