// Device detection through SetupAPI, the serial-port map and the port itself.
#include "device_detection.h"

#include <setupapi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "registry_value.h"
#include "scoped_handles.h"
#include "system_library.h"
#include "windows_error.h"

namespace {

const DWORD kPropertyBufferSize = 1024;

// SetupAPI, loaded from the system folder when detection first runs rather than at start-up.
struct LoadedSetup {
    SetupCalls calls = {};
    std::string error;       // empty when every call is bound
    DWORD errorCode = ERROR_SUCCESS;
};

LoadedSetup LoadSetup()
{
    LoadedSetup loaded;
    SystemLibrary library("setupapi.dll");
    library.Bind(loaded.calls.createDeviceInfoList, "SetupDiCreateDeviceInfoList");
    library.Bind(loaded.calls.getClassDevsEx, "SetupDiGetClassDevsExA");
    library.Bind(loaded.calls.enumDeviceInfo, "SetupDiEnumDeviceInfo");
    library.Bind(loaded.calls.getDeviceRegistryProperty, "SetupDiGetDeviceRegistryPropertyA");
    library.Bind(loaded.calls.destroyDeviceInfoList, "SetupDiDestroyDeviceInfoList");
    loaded.error = library.Error();
    loaded.errorCode = library.ErrorCode();
    return loaded;
}

// Loaded by the first caller, on whichever thread (the status worker's among them).
const LoadedSetup& Setup()
{
    static const LoadedSetup loaded = LoadSetup();
    return loaded;
}

// True, with the last error saying why, when the library or a call is missing: the system's
// calls then answer as failed calls of their own.
bool SetupMissing()
{
    if (Setup().error.empty())
        return false;
    SetLastError(Setup().errorCode);
    return true;
}

HDEVINFO WINAPI SystemCreateDeviceInfoList(const GUID* classGuid, HWND parent)
{
    return SetupMissing() ? INVALID_HANDLE_VALUE : Setup().calls.createDeviceInfoList(classGuid, parent);
}
HDEVINFO WINAPI SystemGetClassDevsEx(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags,
                                     HDEVINFO set, PCSTR machine, PVOID reserved)
{
    return SetupMissing() ? INVALID_HANDLE_VALUE
                          : Setup().calls.getClassDevsEx(classGuid, enumerator, parent, flags, set, machine,
                                                         reserved);
}
BOOL WINAPI SystemEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device)
{
    return SetupMissing() ? FALSE : Setup().calls.enumDeviceInfo(set, index, device);
}
BOOL WINAPI SystemGetDeviceRegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                            PDWORD type, PBYTE buffer, DWORD size, PDWORD requiredSize)
{
    return SetupMissing() ? FALSE
                          : Setup().calls.getDeviceRegistryProperty(set, device, property, type, buffer,
                                                                    size, requiredSize);
}
BOOL WINAPI SystemDestroyDeviceInfoList(HDEVINFO set)
{
    return SetupMissing() ? FALSE : Setup().calls.destroyDeviceInfoList(set);
}

const SetupCalls kSystemSetupCalls = {
    SystemCreateDeviceInfoList, SystemGetClassDevsEx, SystemEnumDeviceInfo,
    SystemGetDeviceRegistryProperty, SystemDestroyDeviceInfoList,
};
const SetupCalls* g_setupCalls = &kSystemSetupCalls;

// A device information set, destroyed exactly once at the end of scope.
class DeviceInfoSet {
public:
    explicit DeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~DeviceInfoSet()
    {
        if (valid())
            g_setupCalls->destroyDeviceInfoList(m_set);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    bool valid() const { return m_set != INVALID_HANDLE_VALUE && m_set != nullptr; }
    HDEVINFO get() const { return m_set; }

private:
    HDEVINFO m_set;
};

// The USB setup class, {36FC9E60-C465-11CF-8056-444553540000}.
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The first string of the device's hardware ids into `id` (kPropertyBufferSize + 2 bytes);
// false when the property is missing or longer than kPropertyBufferSize bytes.
bool FirstHardwareId(HDEVINFO set, SP_DEVINFO_DATA* device, char* id)
{
    DWORD type = 0;
    if (!g_setupCalls->getDeviceRegistryProperty(set, device, SPDRP_HARDWAREID, &type,
                                           reinterpret_cast<BYTE*>(id), kPropertyBufferSize,
                                           nullptr))
        return false;
    // A property that fills the buffer may lack its terminators.
    id[kPropertyBufferSize] = '\0';
    id[kPropertyBufferSize + 1] = '\0';
    return type == REG_MULTI_SZ || type == REG_SZ;
}

// A text property of the device, read into 1024 bytes and again into a buffer of the size the
// system asks for when that is too small.
bool DeviceText(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, std::string* text)
{
    std::vector<char> buffer(kPropertyBufferSize + 1, '\0');
    DWORD type = 0;
    DWORD needed = 0;
    if (!g_setupCalls->getDeviceRegistryProperty(set, device, property, &type,
                                           reinterpret_cast<BYTE*>(buffer.data()),
                                           kPropertyBufferSize, &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || type != REG_SZ)
            return false;
        buffer.assign(needed + 1, '\0');
        if (!g_setupCalls->getDeviceRegistryProperty(set, device, property, &type,
                                               reinterpret_cast<BYTE*>(buffer.data()), needed,
                                               nullptr))
            return false;
    }
    buffer.back() = '\0';
    text->assign(buffer.data());
    return true;
}

std::string DeviceName(HDEVINFO set, SP_DEVINFO_DATA* device)
{
    std::string name;
    if (DeviceText(set, device, SPDRP_FRIENDLYNAME, &name)
        || DeviceText(set, device, SPDRP_DEVICEDESC, &name))
        return name;
    return "<UNKNOWN>";
}

bool IsTellerScanName(const std::string& name)
{
    static const char* const kNames[] = {"TS220", "TellerScan", "TS Device"};
    for (const char* known : kNames) {
        if (name == known)
            return true;
    }
    return false;
}

// The port number of a "COM<n>" text, 1 to 99; 0 for anything else.
int ComPortNumber(const char* text)
{
    if (strncmp(text, "COM", 3) != 0)
        return 0;
    int number = 0;
    const char* digit = text + 3;
    for (; *digit >= '0' && *digit <= '9' && number < 100; ++digit)
        number = number * 10 + (*digit - '0');
    if (digit == text + 3 || *digit != '\0' || number < 1 || number > 99)
        return 0;
    return number;
}

} // namespace

const SetupCalls& CurrentSetupCalls()
{
    return *g_setupCalls;
}

void SetSetupCalls(const SetupCalls* calls)
{
    g_setupCalls = calls ? calls : &kSystemSetupCalls;
}

bool IsHardwareIdPresent(const char* const* hardwareIds)
{
    DeviceInfoSet devices(g_setupCalls->getClassDevsEx(nullptr, nullptr, nullptr,
                                                       DIGCF_PRESENT | DIGCF_ALLCLASSES, nullptr,
                                                       nullptr, nullptr));
    if (!devices.valid())
        return false;
    char id[kPropertyBufferSize + 2];
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD index = 0; g_setupCalls->enumDeviceInfo(devices.get(), index, &device); ++index) {
        if (!FirstHardwareId(devices.get(), &device, id))
            continue;
        for (const char* const* wanted = hardwareIds; *wanted; ++wanted) {
            if (_strnicmp(id, *wanted, strlen(*wanted)) == 0)
                return true;
        }
    }
    return false;
}

bool IsSerialDevicePresent(const char* valueName)
{
    ScopedKey map;
    char port[261];
    if (!map.Open(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ)
        || !ReadRegistryText(map.get(), valueName, false, port, sizeof port))
        return false;
    map.Reset();
    const int number = ComPortNumber(port);
    if (number == 0)
        return false;
    // The device name, never the bare "COMn": that opens a file of that name in the current
    // folder wherever no such port exists.
    char device[16];
    snprintf(device, sizeof device, "\\\\.\\COM%d", number);
    ScopedHandle handle(CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(handle);
}

bool IsTellerScanAttached(HWND owner)
{
    // The system's SetupAPI missing: say which library, not only the first call's code.
    if (g_setupCalls == &kSystemSetupCalls && SetupMissing())
        throw CWindowsError("%s", Setup().error.c_str());
    DeviceInfoSet devices(g_setupCalls->createDeviceInfoList(nullptr, owner));
    if (!devices.valid())
        throw CWindowsError("SetupDiCreateDeviceInfoList()");
    const HDEVINFO filled = g_setupCalls->getClassDevsEx(&kUsbClass, nullptr, owner, DIGCF_PRESENT,
                                                         devices.get(), nullptr, nullptr);
    if (filled == INVALID_HANDLE_VALUE)
        throw CWindowsError("SetupDiGetClassDevsEx()");
    // Filling an existing set returns that same set, owned by `devices` alone; another set
    // would be owned (and destroyed) separately.
    DeviceInfoSet other(filled != devices.get() ? filled : INVALID_HANDLE_VALUE);
    const HDEVINFO set = other.valid() ? other.get() : devices.get();
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD index = 0; g_setupCalls->enumDeviceInfo(set, index, &device); ++index) {
        if (IsTellerScanName(DeviceName(set, &device)))
            return true;
    }
    return false;
}
