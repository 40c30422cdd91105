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

    // Writes the saved owner, group and access list back, with the list's protection from
    // inherited entries as it was, through the security calls AlterAcls uses
    // (CurrentAclCalls). The privilege to set another owner is enabled around the call. When
    // the owner cannot be set the access list alone is written. The Win32 error code: 0 when
    // everything was written, ERROR_FILE_NOT_FOUND when the object is gone.
    DWORD Restore();

private:
    std::vector<char> m_name;
    SE_OBJECT_TYPE m_type = SE_UNKNOWN_OBJECT_TYPE;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;   // owns m_owner, m_group and m_dacl
    PSID m_owner = nullptr;
    PSID m_group = nullptr;
    PACL m_dacl = nullptr;
    bool m_protected = false;
};
