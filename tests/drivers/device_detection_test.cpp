// Device detection: fake present USB devices made through SetupAPI, the RDM serial port faked
// by linking the prefix's dosdevices entry to a plain file, the device information sets
// counted through the SetupAPI seam, and the heap over many detection calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_detection.h"
#include "driver_fixtures.h"
#include "host_command.h"
#include "scanner_models.h"
#include "test_files.h"
#include "windows_error.h"

namespace {

// Tests device_detection.h's presence checks in two ways. Against real SetupAPI, FakeUsbDevice
// creates present USB devices and FakeSerialPort links a COM name to a file. Against FakeSetup, a
// SetupCalls table installed with SetSetupCalls counts device information sets and fails on
// request. IsTellerScanAttached judges device names, IsHardwareIdPresent the first hardware id and
// IsSerialDevicePresent a SERIALCOMM mapping; ModelIsDeviceConnected and DeviceStatusText give
// per-model answers checked to agree with them. The fake table is installed in SetUp and cleared
// in TearDown, and the last test compares busy heap bytes before and after 500 calls.
const char* const kTellerScanIds[] = {"USB\\Vid_08b1&Pid_0013", "USB\\Vid_08b1&Pid_0020", nullptr};
// Key whose values map device names to COM port names; tests write the kRdmValue value under it.
const char kSerialMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kRdmValue[] = "\\Device\\RdmSu0";

TEST(DeviceDetection, FakeTs220IsAttachedUntilItsEnumKeyGoes)
{
    // Instance id, hardware ids with the most specific first, friendly name and description.
    FakeUsbDevice device("USB\\VID_08B1&PID_0013\\SUPPORTALTEST1",
                         {"USB\\VID_08B1&PID_0013&REV_0001", "USB\\VID_08B1&PID_0013"}, "TS220",
                         "Teller Scan scanner");
    ASSERT_TRUE(device.created());
    EXPECT_TRUE(IsTellerScanAttached(nullptr));
    EXPECT_TRUE(IsHardwareIdPresent(kTellerScanIds));
    // DeviceStatusText answers per model, so another model stays "Not Connected" while this one is
    // present.
    EXPECT_STREQ("Connected", DeviceStatusText(MODEL_TELLER_SCAN));
    EXPECT_STREQ("Not Connected", DeviceStatusText(MODEL_SB500));

    // After the Enum key goes every check must say absent again, so none may keep a result from
    // before.
    device.Unplug();
    EXPECT_FALSE(KeyExists(device.EnumKey()));
    EXPECT_FALSE(IsTellerScanAttached(nullptr));
    EXPECT_FALSE(IsHardwareIdPresent(kTellerScanIds));
    EXPECT_STREQ("Not Connected", DeviceStatusText(MODEL_TELLER_SCAN));
}

TEST(DeviceDetection, TellerScanNameIsTheFriendlyNameElseTheDescriptionExactly)
{
    struct Case {
        const char* friendlyName;
        const char* description;
        bool attached;
    } cases[] = {
        {"TS220", "", true},
        {"TellerScan", "Scanner", true},
        {"TS Device", "", true},
        {"", "TellerScan", true},          // no friendly name: the description counts
        {"ts220", "", false},              // case differs
        {"TS220 ", "", false},
        {"Scanner", "TS220", false},       // the friendly name wins
        {"", "", false},                   // "<UNKNOWN>"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.friendlyName) + " / " + c.description);
        FakeUsbDevice device("USB\\VID_7E57&PID_0001\\SUPPORTALTEST2", {"USB\\VID_7E57&PID_0001"},
                             c.friendlyName, c.description);
        ASSERT_TRUE(device.created());
        // Attached is decided by the name alone: the listed names must match exactly, case and
        // trailing space included, and the description counts only when the friendly name is
        // empty.
        EXPECT_EQ(c.attached, IsTellerScanAttached(nullptr));
    }
}

TEST(DeviceDetection, FirstHardwareIdMustBeginWithAModelId)
{
    struct Case {
        std::vector<std::string> hardwareIds;
        bool present;
    } cases[] = {
        {{"USB\\VID_08B1&PID_0013&REV_0001"}, true},
        {{"usb\\vid_08b1&pid_0013"}, true},
        {{"USB\\VID_08B1&PID_0010&REV_0001"}, false},
        {{"USB\\VID_08B1&PID_001"}, false},                          // shorter than the id
        {{"USB\\VID_7E57&PID_0002", "USB\\VID_08B1&PID_0013"}, false},  // only the first counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareIds[0]);
        FakeUsbDevice device("USB\\VID_7E57&PID_0002\\SUPPORTALTEST3", c.hardwareIds, "", "Device");
        ASSERT_TRUE(device.created());
        // Each listed id is compared without case as a prefix of the first hardware id:
        // "USB\\VID_08B1&PID_0013&REV_0001" begins with "USB\\Vid_08b1&Pid_0013".
        EXPECT_EQ(c.present, IsHardwareIdPresent(kTellerScanIds));
        // ModelIsDeviceConnected must agree with IsHardwareIdPresent for this model.
        EXPECT_EQ(c.present, ModelIsDeviceConnected(MODEL_TELLER_SCAN));
    }
}

// A serial port of the test: the prefix's dosdevices\comN links to a plain file.
class FakeSerialPort {
public:
    // The link path stays quoted with $WINEPREFIX left for the shell to expand, since it is pasted
    // into shell commands.
    explicit FakeSerialPort(int number) : m_link("\"$WINEPREFIX/dosdevices/com" + std::to_string(number) + "\"")
    {
        m_file = m_folder / "port";
        // An empty regular file is what the COM name will open.
        WriteTextFile(m_file, "");
        // -sfn replaces an existing comN link instead of failing.
        const HostResult result =
            RunHostCommand("ln -sfn " + ShellQuote(UnixPath(m_file)) + " " + m_link);
        // A failed link is reported here; the object is still built and the port checks then fail.
        EXPECT_TRUE(result.finished && result.exitCode == 0) << result.output;
    }
    // Removes the link so later tests find no such port.
    ~FakeSerialPort() { RunHostCommand("rm -f " + m_link); }

private:
    TempFolder m_folder{"serial port"};
    std::string m_file;
    std::string m_link;
};

TEST(DeviceDetection, SerialPortFromTheMapMustOpenExclusively)
{
    RegistryFixture registry;
    ScopedRegistryValue mapping(registry, kSerialMap, kRdmValue);
    FakeSerialPort port(57);

    // COM57 is the port FakeSerialPort(57) linked.
    mapping.SetString("COM57");
    EXPECT_TRUE(IsSerialDevicePresent(kRdmValue));
    EXPECT_TRUE(ModelIsDeviceConnected(MODEL_RDM)) << "RDM by its serial port, no USB device";
    {
        // Share mode 0 holds the port exclusively, so the check's own open must fail while this
        // handle exists.
        HANDLE held = CreateFileA("\\\\.\\COM57", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_FALSE(IsSerialDevicePresent(kRdmValue)) << "held open by another program";
        CloseHandle(held);
    }
    EXPECT_TRUE(IsSerialDevicePresent(kRdmValue)) << "the check keeps nothing open";

    struct Case {
        DWORD type;
        std::string bytes;
    } refused[] = {
        {REG_SZ, std::string("COM0", 5)},
        {REG_SZ, std::string("COM100", 7)},
        {REG_SZ, std::string("COM57x", 7)},
        {REG_SZ, std::string("LPT57", 6)},
        {REG_EXPAND_SZ, std::string("COM57", 6)},
        {REG_BINARY, std::string("COM57", 6)},
    };
    // None of these may be accepted: COM0, COM100, COM57x and LPT57 as strings, whose byte counts
    // include the NUL, and the right COM57 under REG_EXPAND_SZ or REG_BINARY.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.bytes);
        mapping.Set(c.type, c.bytes);
        EXPECT_FALSE(IsSerialDevicePresent(kRdmValue));
    }
    mapping.Set(REG_SZ, "COM57");   // stored without its NUL
    EXPECT_TRUE(IsSerialDevicePresent(kRdmValue));
    // With the value deleted nothing maps to a port, so both checks must be false.
    mapping.Delete();
    EXPECT_FALSE(IsSerialDevicePresent(kRdmValue));
    EXPECT_FALSE(ModelIsDeviceConnected(MODEL_RDM));
}

TEST(DeviceDetection, BareComNameInTheCurrentFolderIsNotAPort)
{
    RegistryFixture registry;
    ScopedRegistryValue mapping(registry, kSerialMap, kRdmValue);
    TempFolder folder("serial cwd");
    char previous[MAX_PATH];
    // The old directory is saved so it can be put back before any EXPECT runs.
    GetCurrentDirectoryA(MAX_PATH, previous);
    // A plain file named COM58 sits in the current folder and no port 58 is linked, so a check
    // opening the bare name could find this file.
    WriteTextFile(folder / "COM58", "");
    ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
    mapping.SetString("COM58");
    const bool present = IsSerialDevicePresent(kRdmValue);
    // Restored before the EXPECT so a failure does not leave the process in the temporary folder.
    SetCurrentDirectoryA(previous);
    EXPECT_FALSE(present);
}

// A SetupAPI stand-in: one present device whose properties the test chooses, every set
// counted, and failures on request.
struct FakeSetup {
    // Count sets handed out and destroyed, so tests can check each set is destroyed once.
    static int created;
    static int destroyed;
    // failCreate makes Create fail with ERROR_NOT_ENOUGH_MEMORY; failFill makes GetClassDevs fail
    // with ERROR_INVALID_FLAGS.
    static bool failCreate;
    static bool failFill;
    static bool longFriendlyName;   // the first friendly-name read reports a larger size
    static bool unterminated;       // properties are stored without their NULs
    // A null text makes Property fail with ERROR_INVALID_DATA for that property.
    static const char* friendlyName;
    static const char* description;
    static const char* hardwareId;

    // Called from SetUp and between phases of a test: no names, and a hardware id that matches
    // kTellerScanIds.
    static void Reset()
    {
        created = destroyed = 0;
        failCreate = failFill = longFriendlyName = unterminated = false;
        friendlyName = description = nullptr;
        hardwareId = "USB\\VID_08B1&PID_0013";
    }
    static HDEVINFO NewSet()
    {
        ++created;
        // Each set gets its own fake handle, 0x1001 for the first, never INVALID_HANDLE_VALUE.
        return reinterpret_cast<HDEVINFO>(static_cast<INT_PTR>(0x1000 + created));
    }
    static HDEVINFO WINAPI Create(const GUID*, HWND)
    {
        if (failCreate) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        return NewSet();
    }
    // Returns the set it is given and makes a new one only when none is passed.
    static HDEVINFO WINAPI GetClassDevs(const GUID*, PCSTR, HWND, DWORD, HDEVINFO set, PCSTR, PVOID)
    {
        if (failFill) {
            SetLastError(ERROR_INVALID_FLAGS);
            return INVALID_HANDLE_VALUE;
        }
        return set ? set : NewSet();
    }
    // Exactly one device, at index 0; any later index returns FALSE with ERROR_NO_MORE_ITEMS,
    // which ends the walk.
    static BOOL WINAPI Enum(HDEVINFO, DWORD index, PSP_DEVINFO_DATA)
    {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return index == 0;
    }
    static BOOL WINAPI Property(HDEVINFO, PSP_DEVINFO_DATA, DWORD property, PDWORD type, PBYTE buffer,
                                DWORD size, PDWORD required)
    {
        const char* text = property == SPDRP_FRIENDLYNAME ? friendlyName
                           : property == SPDRP_DEVICEDESC ? description
                           : property == SPDRP_HARDWAREID ? hardwareId : nullptr;
        if (!text) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        // A hardware id is a multi-string needing two NULs, other properties one; unterminated
        // drops them, so needed is just the text length.
        const DWORD terminators = unterminated ? 0 : property == SPDRP_HARDWAREID ? 2 : 1;
        const DWORD needed = static_cast<DWORD>(strlen(text) + terminators);
        *type = property == SPDRP_HARDWAREID ? REG_MULTI_SZ : REG_SZ;
        if (required)
            *required = property == SPDRP_FRIENDLYNAME && longFriendlyName ? 2000 : needed;
        if (size < needed || (property == SPDRP_FRIENDLYNAME && longFriendlyName && size < 2000)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // The rest of the buffer is zeroed, so NULs appear whenever size exceeds the text; only a
        // buffer exactly as long as the text is left unterminated.
        memset(buffer, 0, size);
        memcpy(buffer, text, strlen(text));
        return TRUE;
    }
    static BOOL WINAPI Destroy(HDEVINFO)
    {
        ++destroyed;
        return TRUE;
    }
};
// Definitions the static members need; Reset sets their values before each test.
int FakeSetup::created;
int FakeSetup::destroyed;
bool FakeSetup::failCreate;
bool FakeSetup::failFill;
bool FakeSetup::longFriendlyName;
bool FakeSetup::unterminated;
const char* FakeSetup::friendlyName;
const char* FakeSetup::description;
const char* FakeSetup::hardwareId;

// Order must follow SetupCalls' fields: create a list, get class devices, enumerate, read a
// property, destroy.
const SetupCalls kFakeSetupCalls = {FakeSetup::Create, FakeSetup::GetClassDevs, FakeSetup::Enum,
                                    FakeSetup::Property, FakeSetup::Destroy};

class FakeSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeSetup::Reset();
        // Every test of this fixture runs on the fake; TearDown passes nullptr so later tests use
        // the real SetupAPI again.
        SetSetupCalls(&kFakeSetupCalls);
    }
    void TearDown() override { SetSetupCalls(nullptr); }
};

TEST_F(FakeSetupTest, EveryDeviceSetIsDestroyedExactlyOnce)
{
    FakeSetup::friendlyName = "TS220";
    EXPECT_TRUE(IsTellerScanAttached(nullptr));
    // One check makes exactly one set and destroys it.
    EXPECT_EQ(1, FakeSetup::created);
    EXPECT_EQ(1, FakeSetup::destroyed);

    // Reset zeroes the counters, so two checks must make and destroy one set each.
    FakeSetup::Reset();
    FakeSetup::friendlyName = "Other";
    EXPECT_FALSE(IsTellerScanAttached(nullptr));
    EXPECT_TRUE(IsHardwareIdPresent(kTellerScanIds));   // returns from inside the walk
    EXPECT_EQ(2, FakeSetup::created);
    EXPECT_EQ(2, FakeSetup::destroyed);
}

TEST_F(FakeSetupTest, SetupFailuresRaiseTheWin32ErrorWithTheFailedCall)
{
    FakeSetup::failCreate = true;
    try {
        IsTellerScanAttached(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const CWindowsError& error) {
        // The context names the failed SetupAPI call and the code is the last error the fake set.
        EXPECT_EQ("SetupDiCreateDeviceInfoList()", error.Context());
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), error.Code());
    }
    // Creation failed, so there was no set to destroy.
    EXPECT_EQ(0, FakeSetup::destroyed);

    FakeSetup::Reset();
    FakeSetup::failFill = true;
    try {
        IsTellerScanAttached(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const CWindowsError& error) {
        EXPECT_EQ("SetupDiGetClassDevsEx()", error.Context());
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FLAGS), error.Code());
    }
    EXPECT_EQ(1, FakeSetup::created);
    // The fill failed after the list was created, and that list must still be destroyed.
    EXPECT_EQ(1, FakeSetup::destroyed) << "the set made before the failure";

    // failFill is still on; created stays at 1, so this path made no set of its own.
    EXPECT_FALSE(IsHardwareIdPresent(kTellerScanIds)) << "detection answers false instead";
    EXPECT_EQ(1, FakeSetup::created);
}

TEST_F(FakeSetupTest, LongNameIsReadAgainWithTheReportedSize)
{
    FakeSetup::friendlyName = "TellerScan";
    FakeSetup::longFriendlyName = true;
    FakeSetup::description = "Scanner";
    // Only a second read with the reported 2000 bytes gives "TellerScan"; the description
    // "Scanner" would not match.
    EXPECT_TRUE(IsTellerScanAttached(nullptr));
}

TEST_F(FakeSetupTest, HardwareIdFillingTheWholeBufferIsTerminated)
{
    std::string id = "USB\\VID_08B1&PID_0013";
    id.resize(1024, 'x');
    FakeSetup::hardwareId = id.c_str();
    FakeSetup::unterminated = true;
    // A 1024-character id stored without NULs must still be read and match.
    EXPECT_TRUE(IsHardwareIdPresent(kTellerScanIds));
    FakeSetup::unterminated = false;
    std::string tooLong = "USB\\VID_08B1&PID_0013";
    tooLong.resize(1100, 'x');
    FakeSetup::hardwareId = tooLong.c_str();
    // An 1100-character id needs 1102 bytes with its two NULs and must count as absent.
    EXPECT_FALSE(IsHardwareIdPresent(kTellerScanIds));
}

// Busy bytes of every heap of the process.
SIZE_T BusyHeapBytes()
{
    HANDLE heaps[64];
    // GetProcessHeaps returns the total count, which can exceed 64; the loop bound keeps i within
    // the array.
    const DWORD count = GetProcessHeaps(64, heaps);
    SIZE_T busy = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // A heap that cannot be locked is skipped.
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry;
        // A null lpData starts HeapWalk at the first entry.
        entry.lpData = nullptr;
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                busy += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return busy;
}

TEST(DeviceDetection, RepeatedDetectionDoesNotGrowTheHeap)
{
    FakeUsbDevice device("USB\\VID_08B1&PID_0013\\SUPPORTALTEST4", {"USB\\VID_08B1&PID_0013"},
                         "TS220", "Scanner");
    ASSERT_TRUE(device.created());
    // Null-terminated list with an id no device has.
    const char* const missing[] = {"USB\\VID_7E57&PID_FFFF", nullptr};
    // Every kind of detection call in turn: 500 calls in all.
    auto detect = [&](int call) {
        switch (call % 4) {
        case 0: EXPECT_TRUE(IsTellerScanAttached(nullptr)); break;
        case 1: EXPECT_TRUE(IsHardwareIdPresent(kTellerScanIds)); break;
        case 2: EXPECT_FALSE(IsHardwareIdPresent(missing)); break;
        case 3: EXPECT_FALSE(IsSerialDevicePresent("\\Device\\NoSuchPort")); break;
        }
    };
    // 20 calls before measuring keep one-time allocations out of the comparison.
    for (int call = 0; call < 20; ++call)
        detect(call);
    const SIZE_T before = BusyHeapBytes();
    for (int call = 0; call < 500; ++call)
        detect(call);
    const SIZE_T after = BusyHeapBytes();
    // Allows 64 KiB of growth over 500 calls, about 131 bytes per call.
    EXPECT_LT(after, before + 64 * 1024) << "before " << before << ", after " << after;
}

} // namespace
