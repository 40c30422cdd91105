// The driver tools on 64-bit Windows, where this 32-bit program runs under WOW64: driver files
// are found, copied and deleted in the native system folder and the system's driver-state keys
// under HKLM\SOFTWARE in the 64-bit view, never their 32-bit counterparts.
// Wow64SeamTest proves the choices on every machine: the program is told it runs under WOW64,
// with the native folder and view mapped to fixture locations (a folder inside the Windows
// folder, a key below HKLM\SOFTWARE). RealWow64Test runs the same cases on a real WOW64 system
// (the 32-bit build in a 64-bit prefix) and is skipped, with the reason, elsewhere; in the WOW64
// run, which promises WOW64, it asserts that the program sees it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_sets.h"
#include "driver_fixtures.h"
#include "fake_system.h"
#include "native_system.h"
#include "removal_delete.h"
#include "removal_list.h"
#include "run_promises.h"
#include "system_files.h"
#include "test_files.h"

namespace {

const char kReinstallBelowSoftware[] = "Microsoft\\Windows\\CurrentVersion\\Reinstall";
const char kDenyAll[] = "O:BAG:SYD:P(D;;KA;;;WD)";

std::string WindowsFolder()
{
    char path[MAX_PATH];
    GetSystemWindowsDirectoryA(path, MAX_PATH);
    return path;
}

// A folder made for the test and removed with its files at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& path) : m_path(path)
    {
        CreateDirectoryA(path.c_str(), nullptr);
        CreateDirectoryA((path + "\\Drivers").c_str(), nullptr);
    }
    ~ScratchFolder()
    {
        for (const std::string& file : m_files) {
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
        RemoveDirectoryA((m_path + "\\Drivers").c_str());
        RemoveDirectoryA(m_path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    void Track(const std::string& file) { m_files.push_back(file); }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

std::vector<std::string> Texts(RemovalList list)
{
    std::vector<std::string> texts;
    for (const RemovalItem* item = list; item; item = item->next)
        texts.push_back(item->text);
    return texts;
}

// The two halves a case works on: where the native files and keys are, and where the program
// would land without the native folder and view (the 32-bit system folder, the 32-bit view).
struct Halves {
    std::string nativeDrivers;     // the native system folder's Drivers
    std::string otherDrivers;      // the system directory of this process + "\Drivers"
    std::string nativeReinstall;   // key path of Reinstall in the native view
    REGSAM nativeView;             // the flag that opens it
    std::string otherReinstall;    // key path of Reinstall as this process sees it by default
};

void WriteFileAt(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path << " error " << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

bool KeyExistsInView(const std::string& path, REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void CreateKeyInView(const std::string& path, REGSAM view, const std::string& instanceId)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                             nullptr, &key, nullptr));
    const std::string multi = instanceId + '\0' + '\0';
    RegSetValueExA(key, "DeviceInstanceIds", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                   static_cast<DWORD>(multi.size()));
    RegCloseKey(key);
}

void DeleteKeyInView(const std::string& path, REGSAM view)
{
    // A null access list first, in case the case left a deny entry.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | view, &key) == ERROR_SUCCESS) {
        SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
    }
    typedef LONG (WINAPI *RegDeleteKeyExFn)(HKEY, LPCSTR, REGSAM, DWORD);
    auto deleteKeyEx = reinterpret_cast<RegDeleteKeyExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
    if (deleteKeyEx)
        deleteKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
}

// Gives the key the protected deny-all list through a handle in its view.
void DenyAllInView(const std::string& path, REGSAM view)
{
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(kDenyAll, SDDL_REVISION_1, &descriptor,
                                                                          nullptr));
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | view, &key) == ERROR_SUCCESS) {
            SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr);
            RegCloseKey(key);
        }
        LocalFree(descriptor);
    }
}

// The cases: the native driver file and Reinstall key are found, reset and deleted; the
// others, planted under the same names, are left alone; copying and checking for a driver
// use the native folder.
void CheckNativeHalfIsUsed(const Halves& halves)
{
    const std::string nativeSys = halves.nativeDrivers + "\\tmusbxp.sys";
    const std::string otherSys = halves.otherDrivers + "\\tmusbxp.sys";
    // Windows' SysWOW64 always has its Drivers folder; Wine 8's has none until something
    // makes it.
    CreateDirectoryA(halves.otherDrivers.c_str(), nullptr);
    WriteFileAt(nativeSys, "native");
    WriteFileAt(otherSys, "32-bit");
    const std::string nativeKey = halves.nativeReinstall + "\\SupportalWow64";
    const std::string otherKey = halves.otherReinstall + "\\SupportalWow64";
    CreateKeyInView(nativeKey, halves.nativeView, "USB\\VID_04B8&PID_0202\\native");
    CreateKeyInView(otherKey, 0, "USB\\VID_04B8&PID_0202\\32-bit");

    RemovalList list = CollectSystemFile(nullptr, 6, "Drivers\\tmusbxp.sys");
    list = CollectReinstallKeys(list, 6, "VID_04B8&PID_0202");
    EXPECT_EQ((std::vector<std::string>{nativeKey, nativeSys}), Texts(list)) << "only the native half";
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(halves.nativeView, list->view) << "the key keeps its view";
    EXPECT_TRUE(SystemDriverExists("tmusbxp.sys"));

    DenyAllInView(nativeKey, halves.nativeView);   // so that its list must be reset in its view
    DeleteRemovalList(list);
    FreeRemovalList(list);
    EXPECT_FALSE(FileExists(nativeSys));
    EXPECT_FALSE(KeyExistsInView(nativeKey, halves.nativeView)) << "reset through its view and deleted";
    EXPECT_TRUE(FileExists(otherSys));
    EXPECT_TRUE(KeyExistsInView(otherKey, 0));
    EXPECT_FALSE(SystemDriverExists("tmusbxp.sys")) << "the native one is gone";

    TempFolder source;
    WriteTextFile(source / "ustp2.sys", "copied");
    EXPECT_TRUE(CopyToSystemDrivers((source / "ustp2.sys").c_str()));
    EXPECT_TRUE(FileExists(halves.nativeDrivers + "\\ustp2.sys"));
    EXPECT_FALSE(FileExists(halves.otherDrivers + "\\ustp2.sys"));
    EXPECT_TRUE(DeleteFromSystemDrivers("ustp2.sys"));
    EXPECT_FALSE(FileExists(halves.nativeDrivers + "\\ustp2.sys"));

    DeleteFileA(otherSys.c_str());
    DeleteKeyInView(otherKey, 0);
    DeleteKeyInView(nativeKey, halves.nativeView);
}

TEST(Wow64SeamTest, DriverToolsUseTheNativeFolderAndView)
{
    const std::string native = WindowsFolder() + "\\SupportalNative";
    ScratchFolder folder(native);
    folder.Track(native + "\\Drivers\\tmusbxp.sys");
    folder.Track(native + "\\Drivers\\ustp2.sys");
    RegistryFixture registry;
    registry.Own("SOFTWARE\\SupportalNativeView");

    FakeSystem fake = FakeSystem::Standard();
    fake.wow64 = true;
    fake.nativeSystemFolder = native;
    fake.nativeSoftwareKey = "SOFTWARE\\SupportalNativeView";
    ScopedFakeSystem system(fake);
    ASSERT_TRUE(RunsUnderWow64());

    char systemFolder[MAX_PATH];
    GetSystemDirectoryA(systemFolder, MAX_PATH);
    Halves halves;
    halves.nativeDrivers = native + "\\Drivers";
    halves.otherDrivers = std::string(systemFolder) + "\\Drivers";
    halves.nativeReinstall = std::string("SOFTWARE\\SupportalNativeView\\") + kReinstallBelowSoftware;
    halves.nativeView = KEY_WOW64_64KEY;
    halves.otherReinstall = std::string("SOFTWARE\\") + kReinstallBelowSoftware;
    CheckNativeHalfIsUsed(halves);
}

TEST(RealWow64Test, DriverToolsUseTheNativeFolderAndView)
{
    if (!RunsUnderWow64()) {
        ASSERT_FALSE(RunPromisesWow64()) << "the WOW64 run starts this program under WOW64, but RunsUnderWow64() says no";
        GTEST_SKIP() << "not a 32-bit process on 64-bit Windows: this case needs the WOW64 run "
                        "(the 32-bit build in a 64-bit prefix), which needs a machine that runs 32-bit code";
    }
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    char wow64[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(wow64, MAX_PATH)) << "System32 as this process sees it: SysWOW64";
    Halves halves;
    halves.nativeDrivers = std::string(windows) + "\\Sysnative\\Drivers";
    halves.otherDrivers = std::string(wow64) + "\\Drivers";
    halves.nativeReinstall = std::string("SOFTWARE\\") + kReinstallBelowSoftware;
    halves.nativeView = KEY_WOW64_64KEY;
    halves.otherReinstall = halves.nativeReinstall;   // the 32-bit view, Wow6432Node
    CheckNativeHalfIsUsed(halves);
}

} // namespace
