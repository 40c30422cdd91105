// Registry, INF store, device and trace fixtures of the driver tool tests.
#include "driver_fixtures.h"

#include <aclapi.h>
#include <sddl.h>
#include <setupapi.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// RegCreateKeyExA creates every missing key along the path; a failure is recorded without stopping
// the test and yields nullptr, so callers skip their write.
HKEY CreateOrFail(const std::string& path)
{
    HKEY key = nullptr;
    const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    EXPECT_EQ(ERROR_SUCCESS, result) << "creating " << path;
    return result == ERROR_SUCCESS ? key : nullptr;
}

// A null name writes the key's default value; the key is created first when missing.
void SetRaw(const std::string& path, const char* name, DWORD type, const void* data, size_t size)
{
    if (HKEY key = CreateOrFail(path)) {
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data),
                                                static_cast<DWORD>(size)))
            << path << " " << (name ? name : "(default)");
        RegCloseKey(key);
    }
}

// Gives `path` and every key below it a null access list (everyone may do everything).
void OpenUpTree(const std::string& path)
{
    // The "MACHINE\" prefix names an HKLM key for SetNamedSecurityInfoA, and a null access list
    // with DACL_SECURITY_INFORMATION removes every deny entry; this comes before the open below,
    // which a deny entry could refuse.
    std::string object = "MACHINE\\" + path;
    SetNamedSecurityInfoA(&object[0], SE_REGISTRY_KEY,
                          DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::vector<std::string> children = SubKeyNames(key);
    RegCloseKey(key);
    // Recursing only after the parent is opened up makes each child enumerable in turn, so the
    // whole tree ends without access lists.
    for (const std::string& child : children)
        OpenUpTree(path + "\\" + child);
}



} // namespace

std::vector<std::string> SubKeyNames(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    DWORD length = sizeof name;
    // RegEnumKeyExA overwrites length with the name's length, so it is reset before each call; the
    // loop stops at the first non-success, normally once the index passes the last subkey.
    for (DWORD index = 0; RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
         ++index, length = sizeof name)
        names.push_back(name);
    return names;
}

void SetKeySecurity(const std::string& path, const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A descriptor text that does not parse stops the function through ASSERT_TRUE.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    PSID group = nullptr;
    // The access list, owner and group pointers point into the descriptor, so it is freed only
    // after SetNamedSecurityInfoA has used them.
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorGroup(descriptor, &group, &defaulted);
    std::string name = "MACHINE\\" + path;
    // PROTECTED keeps entries inherited from the parent out, so the key carries only the access
    // list from sddl.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              SetNamedSecurityInfoA(&name[0], SE_REGISTRY_KEY,
                                    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION
                                        | DACL_SECURITY_INFORMATION
                                        | PROTECTED_DACL_SECURITY_INFORMATION,
                                    owner, group, dacl, nullptr));
    LocalFree(descriptor);
}

void DeleteKeyTreeForcibly(const std::string& path)
{
    // Only an access-denied result triggers opening up the tree and the retry; any other result, a
    // missing key included, is ignored.
    if (SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_ACCESS_DENIED) {
        OpenUpTree(path);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    }
}

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    // READ_CONTROL is a minimal right; since only not-found counts as absent, a key whose deny
    // entry refuses even that still counts as existing.
    const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL, &key);
    if (result == ERROR_SUCCESS)
        RegCloseKey(key);
    return result != ERROR_FILE_NOT_FOUND;
}

RegistryFixture::~RegistryFixture()
{
    // Keys are deleted newest first, in reverse order of the Own() calls.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
        DeleteKeyTreeForcibly(*it);
}

void RegistryFixture::Own(const std::string& path)
{
    // Deleting first clears what an interrupted earlier run left behind, so the test starts
    // without the key.
    DeleteKeyTreeForcibly(path);
    m_owned.push_back(path);
}

void RegistryFixture::CreateKey(const std::string& path)
{
    if (HKEY key = CreateOrFail(path))
        RegCloseKey(key);
}

void RegistryFixture::CreateOwned(const std::string& path)
{
    std::string missing = path;
    // Checks each prefix ending at a backslash and owns the first missing one: for
    // "SOFTWARE\A\B\C" where only "SOFTWARE\A" exists, "SOFTWARE\A\B" is owned. When every prefix
    // exists, path itself is owned.
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
        if (!KeyExists(path.substr(0, end))) {
            missing = path.substr(0, end);
            break;
        }
    }
    Own(missing);
    // Creating after Own() matters, since Own() deletes the owned key, which for an existing path
    // is the key itself.
    CreateKey(path);
}

void RegistryFixture::SetString(const std::string& path, const char* name, const std::string& value,
                                DWORD type)
{
    // The size counts the terminating NUL, which REG_SZ and REG_EXPAND_SZ values store.
    SetRaw(path, name, type, value.c_str(), value.size() + 1);
}

void RegistryFixture::SetBytes(const std::string& path, const char* name, const std::string& bytes,
                               DWORD type)
{
    SetRaw(path, name, type, bytes.data(), bytes.size());
}

void RegistryFixture::SetMultiString(const std::string& path, const char* name,
                                     const std::vector<std::string>& strings)
{
    std::string data;
    for (const std::string& text : strings)
        data.append(text).push_back('\0');
    data.push_back('\0');
    SetRaw(path, name, REG_MULTI_SZ, data.data(), data.size());
}

void RegistryFixture::SetDword(const std::string& path, const char* name, DWORD value)
{
    SetRaw(path, name, REG_DWORD, &value, sizeof value);
}

ScopedRegistryValue::ScopedRegistryValue(RegistryFixture& registry, const std::string& keyPath,
                                         const char* name)
    : m_path(keyPath), m_name(name)
{
    // A missing key is created and owned, so the test's value has somewhere to go and the key goes
    // at the end.
    if (!KeyExists(keyPath))
        registry.CreateOwned(keyPath);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    // The first query learns only type and size; the second reads the data, and the resize after
    // it keeps just the bytes returned. m_had becomes true only when the read succeeds, so a
    // missing value, or a key that cannot be opened, is deleted at the end instead of restored.
    if (RegQueryValueExA(key, name, nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
        m_old.resize(size);
        m_had = RegQueryValueExA(key, name, nullptr, &m_type,
                                 reinterpret_cast<BYTE*>(&m_old[0]), &size) == ERROR_SUCCESS;
        m_old.resize(size);
    }
    RegCloseKey(key);
}

ScopedRegistryValue::~ScopedRegistryValue()
{
    // Writes the saved bytes back with their saved type.
    if (m_had)
        SetRaw(m_path, m_name.c_str(), m_type, m_old.data(), m_old.size());
    else
        Delete();
}

void ScopedRegistryValue::Set(DWORD type, const std::string& bytes)
{
    SetRaw(m_path, m_name.c_str(), type, bytes.data(), bytes.size());
}

void ScopedRegistryValue::Delete()
{
    HKEY key = nullptr;
    // A missing key or value is ignored.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, m_name.c_str());
        RegCloseKey(key);
    }
}

ControlSetFixture::ControlSetFixture(RegistryFixture& registry, const std::string& name)
    : m_name(name)
{
    // Own() deletes a control set an earlier run left, then the key is made again, empty.
    registry.Own("SYSTEM\\" + name);
    registry.CreateKey("SYSTEM\\" + name);
}

void RegisterFakeComServer(RegistryFixture& registry, const std::string& clsid,
                           const std::string& progId, const std::string& dllValue)
{
    const std::string classKey = "SOFTWARE\\Classes\\CLSID\\" + clsid;
    const std::string progIdKey = "SOFTWARE\\Classes\\" + progId;
    // Both roots are created as owned so the class and ProgID entries vanish at the end; the
    // ProgID and InprocServer32 subkeys are then created by SetString below the owned class key.
    registry.CreateOwned(classKey);
    registry.CreateOwned(progIdKey);
    registry.SetString(classKey + "\\ProgID", nullptr, progId);
    registry.SetString(classKey + "\\InprocServer32", nullptr, dllValue);
    registry.SetString(progIdKey + "\\CLSID", nullptr, clsid);
}

std::string InfFolder()
{
    char windows[MAX_PATH];
    // GetSystemWindowsDirectoryA gives the shared Windows folder even in a per-user terminal
    // session.
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\INF";
}

std::string SystemFolder()
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    return system;
}

std::string Utf16(const std::string& ascii)
{
    std::string bytes;
    // Each char is followed by a zero byte, "AB" becoming "A\0B\0"; no terminator is added, and
    // only ASCII comes out right.
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

InfStoreFixture::~InfStoreFixture()
{
    for (const std::string& file : m_files) {
        // Attributes are cleared first because DeleteFileA refuses a read-only file.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
    }
    // Folders go after the files so they can be empty; RemoveDirectoryA leaves a folder that still
    // holds something.
    for (const std::string& folder : m_folders)
        RemoveDirectoryA(folder.c_str());
}

std::string InfStoreFixture::Add(const std::string& name, const std::string& bytes)
{
    return AddFile(InfFolder() + "\\" + name, bytes);
}

std::string InfStoreFixture::AddFolder(const std::string& name)
{
    const std::string path = InfFolder() + "\\" + name;
    // A folder already there is accepted and still recorded, so it is removed at the end if empty.
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        << path;
    m_folders.push_back(path);
    return path;
}

std::string InfStoreFixture::AddFile(const std::string& path, const std::string& bytes)
{
    // Clearing attributes first lets CREATE_ALWAYS overwrite a file left read-only or hidden.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << path << " error " << GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }
    // A path written twice is recorded once; it is recorded even when writing failed, so cleanup
    // still tries it.
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end())
        m_files.push_back(path);
    return path;
}

FakeUsbDevice::FakeUsbDevice(const std::string& instanceId,
                             const std::vector<std::string>& hardwareIds,
                             const std::string& friendlyName, const std::string& description)
    : m_instanceId(instanceId),
      m_enumeratorKey("SYSTEM\\CurrentControlSet\\Enum\\" + instanceId.substr(0, instanceId.find('\\')))
{
    // Removing a leftover device first means the check below sees only what existed before, so the
    // enumerator key is owned only when this device makes it.
    RemoveFakeDevice(instanceId);
    m_ownsEnumerator = !KeyExists(m_enumeratorKey);
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kUsbClass, nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "SetupDiCreateDeviceInfoList " << GetLastError();
        return;
    }
    SP_DEVINFO_DATA device;
    // cbSize must be set before SetupDiCreateDeviceInfoA fills in device.
    device.cbSize = sizeof device;
    std::string ids;
    // Hardware ids are stored as a multi-string: each id NUL-terminated, then a final NUL.
    for (const std::string& id : hardwareIds)
        ids.append(id).push_back('\0');
    ids.push_back('\0');
    // The && chain stops at the first failing step, so GetLastError below reports that step; an
    // empty description passes nullptr and an empty friendly name skips that property.
    // SetupDiRegisterDeviceInfo writes the device into the registry, where it outlives the list
    // destroyed below.
    m_created =
        SetupDiCreateDeviceInfoA(set, instanceId.c_str(), &kUsbClass,
                                 description.empty() ? nullptr : description.c_str(), nullptr, 0,
                                 &device)
        && SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID,
                                             reinterpret_cast<const BYTE*>(ids.data()),
                                             static_cast<DWORD>(ids.size()))
        && (friendlyName.empty()
            || SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME,
                                                 reinterpret_cast<const BYTE*>(friendlyName.c_str()),
                                                 static_cast<DWORD>(friendlyName.size() + 1)))
        && SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(m_created) << "fake device " << instanceId << " error " << GetLastError();
    SetupDiDestroyDeviceInfoList(set);
}

FakeUsbDevice::~FakeUsbDevice()
{
    RemoveFakeDevice(m_instanceId);
    if (m_ownsEnumerator)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_enumeratorKey.c_str());   // only while it is empty
}

void FakeUsbDevice::Unplug()
{
    // The destructor's later removal then finds no key and does nothing.
    RemoveFakeDevice(m_instanceId);
}

void RemoveFakeDevice(const std::string& instanceId)
{
    // For "USB\VID_08B1&PID_0013\TEST0001" the instance key goes, then
    // "...\Enum\USB\VID_08B1&PID_0013" if it has no subkeys left.
    const std::string key = "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId;
    DeleteKeyTreeForcibly(key);
    // The device id key above the instance goes too when nothing else is left in it.
    const std::string parent = key.substr(0, key.rfind('\\'));
    HKEY parentKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_READ, &parentKey) == ERROR_SUCCESS) {
        DWORD subKeys = 0;
        const bool empty = RegQueryInfoKeyA(parentKey, nullptr, nullptr, nullptr, &subKeys, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                               == ERROR_SUCCESS
                           && subKeys == 0;
        RegCloseKey(parentKey);
        if (empty)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, parent.c_str());
    }
}

