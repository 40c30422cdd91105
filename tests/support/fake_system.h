// Fake system facts for tests: a chosen processor architecture, Windows version and shell
// folders, installed for one scope (the environment is forgotten on both ends).
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <map>
#include <string>

struct FakeSystem {
    WORD architecture = PROCESSOR_ARCHITECTURE_INTEL;
    DWORD major = 6;
    DWORD minor = 1;
    std::map<int, std::string> folders;   // CSIDL -> path; a missing CSIDL fails
    DWORD folderError = ERROR_FILE_NOT_FOUND;  // last error of a failing lookup
    // A 32-bit process on 64-bit Windows, whose native system folder and HKLM\SOFTWARE of the
    // 64-bit view are these fixture locations (a folder, a key path below HKLM).
    bool wow64 = false;
    std::string nativeSystemFolder;
    std::string nativeSoftwareKey = "SOFTWARE";

    // Distinct folders that do not exist, so nothing gets created under them:
    // Program Files C:\PF, common data C:\CAD, local data C:\LAD, roaming data C:\RAD,
    // desktop C:\DESK, documents C:\DOCS, common documents C:\CDOCS.
    static FakeSystem Standard();
};

class ScopedFakeSystem {
public:
    explicit ScopedFakeSystem(const FakeSystem& fake);
    ~ScopedFakeSystem();
    ScopedFakeSystem(const ScopedFakeSystem&) = delete;
    ScopedFakeSystem& operator=(const ScopedFakeSystem&) = delete;
};
