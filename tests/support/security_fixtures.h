// Helpers for the tests of security and deletion (AlterAcls, the repair tools): the debugger
// output a test caused, the style of the message boxes shown (buttons, icon) with a hook to act
// while one is up, security calls recorded (and scripted) through AlterAcls' seam, registry keys
// with chosen access lists, a restricted token without the Administrators group, snapshots of
// folders taken on the Linux host, links and held files.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "alter_acls.h"
#include "debug_output.h"

// What a message box offered, seen when it was activated.
struct BoxStyle {
    std::string caption;
    std::string buttons;   // the buttons present, in the order OK, Cancel, Yes, No, Retry: "OK", "YesNo"
    std::string icon;      // "exclamation", "stop", "information", "question" or ""
};

// Records the buttons and icon of every dialog box activated on this thread, and runs an
// action when a box with a given caption comes up (before it is answered). Create it after
// the ModalDriver, so that its hook sees each box first.
class BoxStyleRecorder {
public:
    BoxStyleRecorder();
    ~BoxStyleRecorder();
    BoxStyleRecorder(const BoxStyleRecorder&) = delete;
    BoxStyleRecorder& operator=(const BoxStyleRecorder&) = delete;

    void OnBox(const std::string& caption, std::function<void()> action);
    const std::vector<BoxStyle>& styles() const { return m_styles; }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook;
    std::map<std::string, std::function<void()>> m_actions;
    std::vector<BoxStyle> m_styles;
};

// One call through AclCalls::setNamedSecurityInfo or setKernelObjectSecurity.
struct AppliedSecurity {
    std::string name;    // the name given, or the final path of the handle given
    bool throughHandle = false;
    SE_OBJECT_TYPE type;
    SECURITY_INFORMATION what;
    std::string owner;   // the owner's SID as text, empty when none was given
    std::string dacl;    // the list given, as SDDL ("D:..."), empty when none
};

// A privilege change through AclCalls::adjustTokenPrivileges.
struct PrivilegeChange {
    std::string privilege;   // its name
    DWORD attributes;        // SE_PRIVILEGE_ENABLED or 0
};

// Installs AclCalls that record every call. setNamedSecurityInfo and setKernelObjectSecurity
// answer with the queued results, in order; with none queued, a registry key gets the real
// call and anything else ERROR_SUCCESS without being touched. adjustTokenPrivileges answers with the queued
// {result, last error} pairs; with none queued it succeeds with error 0 without changing the
// token.
class RecordingAclCalls {
public:
    struct PrivilegeAnswer {
        BOOL result;
        DWORD lastError;
    };

    RecordingAclCalls();
    ~RecordingAclCalls();
    RecordingAclCalls(const RecordingAclCalls&) = delete;
    RecordingAclCalls& operator=(const RecordingAclCalls&) = delete;

    std::deque<DWORD> securityResults;
    std::deque<PrivilegeAnswer> privilegeAnswers;
    std::vector<AppliedSecurity> applied;
    std::vector<PrivilegeChange> privilegeChanges;

private:
    static DWORD WINAPI SetNamedSecurityInfoRecorded(LPSTR name, SE_OBJECT_TYPE type,
                                                     SECURITY_INFORMATION what, PSID owner,
                                                     PSID group, PACL dacl, PACL sacl);
    static BOOL WINAPI SetKernelObjectSecurityRecorded(HANDLE handle, SECURITY_INFORMATION what,
                                                       PSECURITY_DESCRIPTOR descriptor);
    static BOOL WINAPI AdjustTokenPrivilegesRecorded(HANDLE token, BOOL disableAll,
                                                     PTOKEN_PRIVILEGES newState, DWORD length,
                                                     PTOKEN_PRIVILEGES previous, PDWORD returned);
    AclCalls m_calls;
};

// `acl` as SDDL ("D:(A;OICI;GA;;;SY)..."); "null" for no list.
std::string AclToSddl(PACL acl);

// The SDDL of an object's owner and/or list as the system reads it back ("error N" on failure).
std::string ReadSecurity(const std::string& objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION what);

// The same for the file or folder at `path`, read through a handle opened on it as itself
// (GetSecurityInfo).
std::string ReadSecurityOnHandle(const std::string& path,
                                 SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);

// Applies the owner and/or list of `sddl` to an object; the system's error code.
DWORD ApplySecurity(const std::string& objectName, SE_OBJECT_TYPE type, const std::string& sddl,
                    SECURITY_INFORMATION what);

// A key under HKLM\Software\SupportalRepairTest, made for one test and deleted after it (its
// list reset to none first, so that a denying list does not keep it).
class TestKey {
public:
    explicit TestKey(const std::string& name, DWORD options = REG_OPTION_NON_VOLATILE);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::string& subkey() const { return m_subkey; }          // below HKLM
    const std::string& objectName() const { return m_objectName; }  // "MACHINE\..."

    // RegOpenKeyEx of the key with `access`: the error code, the key closed again.
    LONG Open(REGSAM access) const;

private:
    std::string m_subkey;
    std::string m_objectName;
};

// The process's token with the Administrators group made deny-only, as an impersonation token
// (the user as a non-administrator); null on failure. The caller closes it.
HANDLE NewRestrictedToken();

// Impersonates, on this thread, the process's token with the Administrators group made
// deny-only: the user as a non-administrator sees the system. Reverts at the end of scope.
class RestrictedTokenScope {
public:
    RestrictedTokenScope();
    ~RestrictedTokenScope();
    RestrictedTokenScope(const RestrictedTokenScope&) = delete;
    RestrictedTokenScope& operator=(const RestrictedTokenScope&) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// Whether a non-administrator (the token of RestrictedTokenScope) is granted all of `desired`
// by the access list `dacl` (SDDL "D:...") on an object of `type` (SE_FILE_OBJECT or
// SE_REGISTRY_KEY): 1 granted, 0 denied, -1 when the check could not run. This is the check
// Windows makes when the object is opened: AccessCheck with the type's generic mapping, the
// object owned by SYSTEM. Wine keeps and enforces registry lists but not file lists (it maps
// them onto mode bits, which root ignores), so a test of what a file list lets a user do asks
// here; tests/common check this answer against real opens of keys, where both are seen.
int UserAccessCheck(const std::string& dacl, SE_OBJECT_TYPE type, DWORD desired);

// Every entry below `windowsFolder`, read on the Linux host without following links: relative
// path (with '/') -> "file SIZE MD5", "dir" or "link -> TARGET". Empty when the host did not
// answer; `ok` says whether it did.
std::map<std::string, std::string> HostSnapshot(const std::string& windowsFolder, bool* ok = nullptr);

// The Unix permission bits of every entry below `windowsFolder` and of the folder itself ("."),
// read on the host without following links (octal text, "0644"): what Wine keeps of a file's
// access list, shared by all the file's hard links. Empty when the host did not answer.
std::map<std::string, std::string> HostModes(const std::string& windowsFolder);

// Makes a hard link on the host at `linkWindowsPath` to the file `targetWindowsPath`.
bool MakeHostHardLink(const std::string& linkWindowsPath, const std::string& targetWindowsPath);

// Sets the Unix permission bits (octal text, "751") of `windowsPath` on the host.
bool SetHostMode(const std::string& windowsPath, const std::string& mode);

// Makes the empty file "\u4E2D\u6587.log" (two Chinese characters) in the existing `folder`:
// a name the ANSI code page of the test runs (1252) cannot spell, as another user could plant
// it. False when it could not be made.
bool PlantUnspellableFile(const std::string& folder);

// Makes a symbolic link on the host at `linkWindowsPath` pointing to `targetWindowsPath`
// (Wine shows a link to a folder as a directory reparse point). True when it exists after.
bool MakeHostSymlink(const std::string& linkWindowsPath, const std::string& targetWindowsPath);

// A file held open the way the deposit client holds its files: shared for reading and
// writing, not for deletion, so that DeleteFile fails with a sharing violation.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path);
    ~HeldOpen() { Release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    bool held() const { return m_file != INVALID_HANDLE_VALUE; }
    void Release();

private:
    HANDLE m_file;
};

// Writes a file of `size` bytes of varied content, creating the folders above it.
void WriteTestFile(const std::string& path, size_t size);

// Whether the privilege `name` is enabled in the token this thread acts with (its
// impersonation token, else the process's).
bool PrivilegeEnabled(const char* name);
