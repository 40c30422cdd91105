// Keeping a file's or registry key's owner and access list aside while the driver cleanup
// resets them to delete the object, and putting them back on whatever could not be deleted.
// The primary group is kept too: Wine replaces it whenever an access list is set.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <vector>

// The owner, group and access list of one object, read by Save and written back by Restore. Names
// take the SetNamedSecurityInfo forms (a file path, or "MACHINE\..." for a key).
class SavedSecurity {
public:
    SavedSecurity() = default;
    ~SavedSecurity();
    SavedSecurity(const SavedSecurity&) = delete;
    SavedSecurity& operator=(const SavedSecurity&) = delete;

    // Reads the owner, group and access list of `name`; the Win32 error code (0 on success).
    DWORD Save(const char* name, SE_OBJECT_TYPE type);
    // The same for the file open as `file` (with READ_CONTROL, and WRITE_DAC and WRITE_OWNER
    // for the restore), read and later restored through that handle, which must stay open
    // until then. `name` names it in traces.
    DWORD SaveFile(HANDLE file, const char* name);
    // The same for the key HKEY_LOCAL_MACHINE\`keyPath` of registry view `view`, read and
    // later restored through handles opened in that view (the name-based calls would reach the
    // 32-bit view under WOW64).
    DWORD SaveKeyInView(const char* keyPath, REGSAM view);

    // Writes the saved owner, group and access list back, with the list's protection from
    // inherited entries as it was, through the security calls AlterAcls uses
    // (CurrentAclCalls). The privilege to set another owner is enabled around the call. When
    // the owner cannot be set the access list alone is written. The Win32 error code: 0 when
    // everything was written, ERROR_FILE_NOT_FOUND when the object is gone.
    DWORD Restore();

private:
    // Writes security parts of the saved object, by name or through a handle in m_view.
    DWORD Write(SECURITY_INFORMATION what, PSID owner, PSID group, PACL dacl);
    void Forget();
    // Keeps what a read of the security answered (`error`), with the list's protection.
    DWORD Read(DWORD error);

    REGSAM m_view = 0;                              // a key saved by SaveKeyInView
    HANDLE m_file = nullptr;                        // a file saved by SaveFile (not owned)
    std::vector<char> m_name;
    SE_OBJECT_TYPE m_type = SE_UNKNOWN_OBJECT_TYPE;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;   // owns m_owner, m_group and m_dacl
    PSID m_owner = nullptr;
    PSID m_group = nullptr;
    PACL m_dacl = nullptr;
    bool m_protected = false;
};

// Makes the Administrators the owner of the file open as `file` (with WRITE_OWNER), through
// that handle. The Win32 error code, 0 on success.
DWORD TakeFileOwnershipForAdministrators(HANDLE file);

// Makes the Administrators the owner of an object whose security cannot be read otherwise
// (an owner may always read and change the access list), with the take-ownership privilege
// enabled around the change: the file or key `securityName` (SetNamedSecurityInfo form, through
// CurrentAclCalls), or with a non-zero `view` the key HKEY_LOCAL_MACHINE\`keyOrPath` through a
// handle opened in that view. The Win32 error code, 0 on success.
DWORD TakeOwnershipForAdministrators(const char* keyOrPath, const char* securityName, SE_OBJECT_TYPE type,
                                     REGSAM view);
