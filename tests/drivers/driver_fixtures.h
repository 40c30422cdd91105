// Fixtures for the driver tool tests: registry keys and numbered control sets of the test's
// own, INF store files, fake present devices made through SetupAPI, and a recorder of the
// debugger output. Each fixture removes exactly what it made, and only that.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "debug_output.h"

// Registry keys below HKEY_LOCAL_MACHINE that the test creates. Each key named to Own() (and
// everything below it) is deleted at the end, after any access list the test put on a key
// below it has been lifted again.
class RegistryFixture {
public:
    RegistryFixture() = default;
    ~RegistryFixture();
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;

    // Deletes `path` now if a previous run left it, and at the end of the test.
    void Own(const std::string& path);
    void CreateKey(const std::string& path);
    // Creates `path` and owns its highest level that did not exist yet (or `path` itself when
    // it is there already), so that the end of the test leaves the registry as it found it.
    void CreateOwned(const std::string& path);
    void SetString(const std::string& path, const char* name, const std::string& value,
                   DWORD type = REG_SZ);
    // Writes raw bytes, for values stored without a terminator.
    void SetBytes(const std::string& path, const char* name, const std::string& bytes, DWORD type);
    void SetMultiString(const std::string& path, const char* name,
                        const std::vector<std::string>& strings);
    void SetDword(const std::string& path, const char* name, DWORD value);

private:
    std::vector<std::string> m_owned;
};

// One value of an existing key below HKLM, replaced for one scope (the key is created and
// owned when missing); the value as it was, or its absence, comes back at the end.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(RegistryFixture& registry, const std::string& keyPath, const char* name);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    void Set(DWORD type, const std::string& bytes);
    void SetString(const std::string& text) { Set(REG_SZ, text + '\0'); }
    void SetDword(DWORD value) { Set(REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4)); }
    void Delete();

private:
    std::string m_path;
    std::string m_name;
    bool m_had = false;
    DWORD m_type = REG_NONE;
    std::string m_old;
};

// Removes a key tree below HKLM, lifting deny entries (by giving each key a null access list)
// where the plain delete is refused.
void DeleteKeyTreeForcibly(const std::string& path);

bool KeyExists(const std::string& path);

// The names of the subkeys of `key`.
std::vector<std::string> SubKeyNames(HKEY key);

// Gives the key `path` below HKLM the owner, group and protected access list of the security
// descriptor `sddl` (as "O:BAG:SYD:P(D;;KA;;;WD)", which shuts the key to everyone).
void SetKeySecurity(const std::string& path, const char* sddl);

// A numbered control set of the test's own, HKLM\SYSTEM\<name> (as "ControlSet971"), and the
// paths of its parts.
class ControlSetFixture {
public:
    ControlSetFixture(RegistryFixture& registry, const std::string& name);
    const std::string& name() const { return m_name; }
    // "SYSTEM\<name>\<relative>", the path to create fixtures at.
    std::string Key(const std::string& relative) const { return "SYSTEM\\" + m_name + "\\" + relative; }
    // "System\<name>\<relative>", as the collectors report it.
    std::string Item(const std::string& relative) const { return "System\\" + m_name + "\\" + relative; }

private:
    std::string m_name;
};

// Registers a COM in-process server by hand below HKCR (HKLM\Software\Classes): the class
// key with its ProgID and InprocServer32 value `dllValue`, and the ProgID key.
void RegisterFakeComServer(RegistryFixture& registry, const std::string& clsid,
                           const std::string& progId, const std::string& dllValue);

// Files the test puts into the Windows INF folder; deleted at the end.
class InfStoreFixture {
public:
    InfStoreFixture() = default;
    ~InfStoreFixture();
    InfStoreFixture(const InfStoreFixture&) = delete;
    InfStoreFixture& operator=(const InfStoreFixture&) = delete;

    // Writes `bytes` to INF\<name> and returns its full path.
    std::string Add(const std::string& name, const std::string& bytes);
    // Makes the folder INF\<name>.
    std::string AddFolder(const std::string& name);
    // Writes a file anywhere (a system directory driver file), deleted at the end too.
    std::string AddFile(const std::string& path, const std::string& bytes);

private:
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
};

std::string InfFolder();      // the Windows folder + "\INF"
std::string SystemFolder();   // the system directory

// The UTF-16LE bytes of an ASCII text.
std::string Utf16(const std::string& ascii);

// A present USB device made through SetupAPI, as Plug and Play would register one; removed
// (with its Enum key) at the end.
class FakeUsbDevice {
public:
    // `instanceId` as "USB\VID_08B1&PID_0013\TEST0001"; empty names are left unset.
    FakeUsbDevice(const std::string& instanceId, const std::vector<std::string>& hardwareIds,
                  const std::string& friendlyName, const std::string& description);
    ~FakeUsbDevice();
    FakeUsbDevice(const FakeUsbDevice&) = delete;
    FakeUsbDevice& operator=(const FakeUsbDevice&) = delete;

    bool created() const { return m_created; }
    // "SYSTEM\CurrentControlSet\Enum\<instanceId>"
    std::string EnumKey() const { return "SYSTEM\\CurrentControlSet\\Enum\\" + m_instanceId; }
    // Removes the device the way the tests unplug it: its Enum key goes.
    void Unplug();

private:
    std::string m_instanceId;
    std::string m_enumeratorKey;    // "...\Enum\USB", removed again when this device made it
    bool m_ownsEnumerator = false;
    bool m_created = false;
};

// Removes a device made by an earlier, interrupted run.
void RemoveFakeDevice(const std::string& instanceId);

