// The per-model handler operations: where each model's driver leaves traces, how its package
// is recognised in the INF store, and how an installed driver and an attached device are told.
// Installing and removing a model's package (slots 2 and 3) are in driver_packages.cpp.
#include "model_handlers.h"

#include "com_servers.h"
#include "control_sets.h"
#include "device_detection.h"
#include "driver_packages.h"
#include "inf_store.h"
#include "system_files.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool FirstOrSecond(const unsigned char* found) { return found[0] || found[1]; }
bool First(const unsigned char* found) { return found[0] != 0; }

// One registry trace of a model: which collector runs, with which texts.
enum TraceKind { SERVICE_KEY, ENUM_KEYS, CLASS_KEYS, INTERFACE_KEYS, REINSTALL_KEYS, DIRECTINPUT_KEYS };
struct RegistryTrace {
    TraceKind kind;
    const char* text;     // service name, enumerator, or the text searched for
    const char* prefix;   // ENUM_KEYS only: the device id prefix
    // Instead of the text (the prefix for ENUM_KEYS): the model's own hardware ids
    // ("USB\Vid_08b1&Pid_0008"), for a model whose vendor id another model shares, so that
    // the bare vendor id never takes the other model's keys.
    const char* const* hardwareIds;
};

// The vendor-and-product part of each of `hardwareIds` ("Vid_08b1&Pid_0008"), or with
// `interfaceName` the name interface keys carry for it ("##?#USB#Vid_08b1&Pid_0008"), as a
// null-ended list.
class DeviceIdTexts {
public:
    DeviceIdTexts(const char* const* hardwareIds, bool interfaceName)
    {
        for (const char* const* id = hardwareIds; *id; ++id) {
            std::string text = *id;
            if (interfaceName) {
                std::replace(text.begin(), text.end(), '\\', '#');
                text = "##?#" + text;
            } else {
                text.erase(0, text.find('\\') + 1);
            }
            m_texts.push_back(text);
        }
        for (const std::string& text : m_texts)
            m_pointers.push_back(text.c_str());
        m_pointers.push_back(nullptr);
    }
    DeviceIdTexts(const DeviceIdTexts&) = delete;
    DeviceIdTexts& operator=(const DeviceIdTexts&) = delete;

    const char* const* get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<const char*> m_pointers;
};

// Runs a collector over the model's own hardware ids.
RemovalList CollectHardwareIdTrace(RemovalList list, int modelId, const RegistryTrace& trace)
{
    const DeviceIdTexts texts(trace.hardwareIds, trace.kind == INTERFACE_KEYS);
    switch (trace.kind) {
    case ENUM_KEYS: return CollectEnumKeys(list, modelId, trace.text, texts.get());
    case CLASS_KEYS: return CollectClassKeys(list, modelId, texts.get());
    case INTERFACE_KEYS: return CollectInterfaceKeys(list, modelId, texts.get());
    case REINSTALL_KEYS: return CollectReinstallKeys(list, modelId, texts.get());
    case SERVICE_KEY:
    case DIRECTINPUT_KEYS: break;
    }
    return list;
}

// Runs the collectors of `traces` (ended by one with neither text nor hardware ids) in order.
RemovalList CollectRegistryTraces(RemovalList list, int modelId, const RegistryTrace* traces)
{
    for (const RegistryTrace* trace = traces; trace->text || trace->hardwareIds; ++trace) {
        if (trace->hardwareIds) {
            list = CollectHardwareIdTrace(list, modelId, *trace);
            continue;
        }
        switch (trace->kind) {
        case SERVICE_KEY: list = CollectServiceKeys(list, modelId, trace->text); break;
        case ENUM_KEYS: list = CollectEnumKeys(list, modelId, trace->text, trace->prefix); break;
        case CLASS_KEYS: list = CollectClassKeys(list, modelId, trace->text); break;
        case INTERFACE_KEYS: list = CollectInterfaceKeys(list, modelId, trace->text); break;
        case REINSTALL_KEYS: list = CollectReinstallKeys(list, modelId, trace->text); break;
        case DIRECTINPUT_KEYS: list = CollectDirectInputKeys(list, modelId, trace->text); break;
        }
    }
    return list;
}

// One INF store search of a model; a null wildcard ends a list of them.
struct InfSearch {
    const char* wildcard;
    const char* const* patterns;
    ContentRule rule;
};

// A model's traces in the order they are looked for: the existing files of `systemFiles`
// (below the system directory, null-ended), the INF store searches, then the registry keys;
// only the keys with `registryOnly`.
RemovalList CollectModelTraces(RemovalList list, int modelId, bool registryOnly,
                               const char* const* systemFiles, const InfSearch* searches,
                               const RegistryTrace* keys)
{
    if (!registryOnly) {
        for (const char* const* path = systemFiles; *path; ++path)
            list = CollectSystemFile(list, modelId, *path);
        for (const InfSearch* search = searches; search->wildcard; ++search)
            list = CollectInfFiles(list, modelId, search->wildcard, search->patterns, search->rule);
    }
    return CollectRegistryTraces(list, modelId, keys);
}

// True when one of `searches` finds a file (no PNF test).
bool AnyInfSearchFinds(int modelId, const InfSearch* searches)
{
    for (const InfSearch* search = searches; search->wildcard; ++search) {
        if (IsInfFileInStore(modelId, search->wildcard, search->patterns, search->rule))
            return true;
    }
    return false;
}

// The Teller Scan family's packages: "ts*" or "oem*" INFs with their PNFs.
bool TsOrOemPackage(int modelId, const char* const* patterns)
{
    return IsPackageInInfStore(modelId, "ts*", patterns, FirstOrSecond)
           || IsPackageInInfStore(modelId, "oem*", patterns, FirstOrSecond);
}

bool AlwaysSilent(int, unsigned) { return true; }
bool SilentAfterWindows2000(int, unsigned osVersion) { return osVersion > 500; }
bool SilentBeforeVista(int, unsigned osVersion) { return osVersion < 600; }

// ---- Teller Scan --------------------------------------------------------------------------
// Teller Scan and SB500 share the vendor id 08b1: each model's device, class, interface and
// reinstall keys are matched on its own hardware ids, vendor and product.

const char* const kTellerScanIds[] = {
    "USB\\Vid_08b1&Pid_0008", "USB\\Vid_08b1&Pid_0009", "USB\\Vid_08b1&Pid_000d",
    "USB\\Vid_08b1&Pid_0013", "USB\\Vid_08b1&Pid_0014", "USB\\Vid_08b1&Pid_0015",
    "USB\\Vid_08b1&Pid_0016", "USB\\Vid_08b1&Pid_0017", "USB\\Vid_08b1&Pid_0018",
    "USB\\Vid_08b1&Pid_0019", "USB\\Vid_08b1&Pid_0020", nullptr,
};
const char* const kTellerScanPatterns[] = {"VID_08B1&PID_0008", "DST_SpA_TS300/350/400ES_1", nullptr};
const char* const kTellerScanFiles[] = {
    "Drivers\\TS220Loader.SYS", "Drivers\\husb2.sys", "Drivers\\tsusb2.sys",
    "Drivers\\TS220Firmware.bin", "Drivers\\TS230Firmware.bin", "Drivers\\TS440Firmware.bin",
    "Drivers\\CX30Firmware.bin", nullptr,
};
const RegistryTrace kTellerScanKeys[] = {
    {SERVICE_KEY, "TS220", nullptr, nullptr},
    {SERVICE_KEY, "TS220Loader", nullptr, nullptr},
    {SERVICE_KEY, "TSUSB2", nullptr, nullptr},
    {ENUM_KEYS, "usb", nullptr, kTellerScanIds},
    {CLASS_KEYS, nullptr, nullptr, kTellerScanIds},
    {CLASS_KEYS, "dst_spa_ts300/350/400es_1", nullptr, nullptr},
    {INTERFACE_KEYS, nullptr, nullptr, kTellerScanIds},
    {REINSTALL_KEYS, nullptr, nullptr, kTellerScanIds},
    {SERVICE_KEY, nullptr, nullptr, nullptr},
};

const InfSearch kTellerScanInfs[] = {
    {"ts*.?nf", kTellerScanPatterns, FirstOrSecond},
    {"oem*.?nf", kTellerScanPatterns, FirstOrSecond},
    {nullptr, nullptr, nullptr},
};

RemovalList TellerScanCollect(RemovalList list, bool registryOnly, unsigned)
{
    return CollectModelTraces(list, MODEL_TELLER_SCAN, registryOnly, kTellerScanFiles,
                              kTellerScanInfs, kTellerScanKeys);
}

bool TellerScanPackage(unsigned) { return TsOrOemPackage(MODEL_TELLER_SCAN, kTellerScanPatterns); }

bool TellerScanInstalled(unsigned generation)
{
    return (generation & DRIVER_CURRENT) && TellerScanPackage(generation);
}

bool TellerScanConnected() { return IsHardwareIdPresent(kTellerScanIds); }

// ---- SB500 --------------------------------------------------------------------------------

const char* const kSb500Ids[] = {"USB\\Vid_08b1&Pid_003c", "USB\\Vid_08b1&Pid_00f0", nullptr};
const char* const kSb500Patterns[] = {"VID_08B1&PID_00F0", nullptr};
const char* const kSb500Files[] = {"DCSB500.DLL", "DCSB500U.DLL", "DCSB500W.DLL", "DCSB5CAL.DLL", nullptr};
const RegistryTrace kSb500Keys[] = {
    {ENUM_KEYS, "usb", nullptr, kSb500Ids},
    {CLASS_KEYS, nullptr, nullptr, kSb500Ids},
    {INTERFACE_KEYS, nullptr, nullptr, kSb500Ids},
    {REINSTALL_KEYS, nullptr, nullptr, kSb500Ids},
    {SERVICE_KEY, nullptr, nullptr, nullptr},
};

const InfSearch kSb500Infs[] = {{"oem*.?nf", kSb500Patterns, FirstOrSecond}, {nullptr, nullptr, nullptr}};

RemovalList Sb500Collect(RemovalList list, bool registryOnly, unsigned)
{
    return CollectModelTraces(list, MODEL_SB500, registryOnly, kSb500Files, kSb500Infs, kSb500Keys);
}

bool Sb500Package(unsigned) { return TsOrOemPackage(MODEL_SB500, kSb500Patterns); }

bool Sb500Installed(unsigned generation)
{
    return (generation & DRIVER_CURRENT) && Sb500Package(generation);
}

bool Sb500Connected() { return IsHardwareIdPresent(kSb500Ids); }

// ---- Velscan: the only model with two driver generations ----------------------------------

const char* const kVelscanIds[] = {"USB\\Vid_1431&Pid_6100", nullptr};
const char* const kVelscanPatterns[] = {
    "VID_1431&PID_6100",
    "DriverVer=01/25/2008,1.0.0.3", "CatalogFile=pertechmcro.cat",   // legacy package
    "DriverVer=06/13/2008,2.0.0.2", "CatalogFile=priusbd.cat",       // current package
    nullptr,
};
bool VelscanLegacyRule(const unsigned char* found) { return found[0] && (found[1] || found[2]); }
bool VelscanCurrentRule(const unsigned char* found) { return found[0] && (found[3] || found[4]); }
const RegistryTrace kVelscanKeys[] = {
    {ENUM_KEYS, "usb", "vid_1431", nullptr},
    {ENUM_KEYS, "hid", "vid_1431", nullptr},
    {CLASS_KEYS, "vid_1431", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#USB#Vid_1431&Pid_6100", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#HID#Vid_1431&Pid_6100", nullptr, nullptr},
    {REINSTALL_KEYS, "vid_1431", nullptr, nullptr},
    {DIRECTINPUT_KEYS, "VID_1431", nullptr, nullptr},
    {SERVICE_KEY, nullptr, nullptr, nullptr},
};

RemovalList VelscanCollect(RemovalList list, bool registryOnly, unsigned generations)
{
    if (!registryOnly) {
        if (generations & DRIVER_LEGACY)
            list = CollectInfFiles(list, MODEL_VELSCAN, "oem*.?nf", kVelscanPatterns, VelscanLegacyRule);
        if (generations & DRIVER_CURRENT) {
            list = CollectInfFiles(list, MODEL_VELSCAN, "oem*.?nf", kVelscanPatterns, VelscanCurrentRule);
            list = CollectSystemFile(list, MODEL_VELSCAN, "Drivers\\priusbd.sys");
        }
    }
    return CollectRegistryTraces(list, MODEL_VELSCAN, kVelscanKeys);
}

bool VelscanPackage(unsigned generations)
{
    return ((generations & DRIVER_LEGACY)
            && IsInfFileInStore(MODEL_VELSCAN, "oem*.?nf", kVelscanPatterns, VelscanLegacyRule))
           || ((generations & DRIVER_CURRENT)
               && IsInfFileInStore(MODEL_VELSCAN, "oem*.?nf", kVelscanPatterns, VelscanCurrentRule));
}

bool VelscanConnected() { return IsHardwareIdPresent(kVelscanIds); }

// ---- Panini -------------------------------------------------------------------------------

const char* const kPaniniIds[] = {"USB\\Vid_121f&Pid_0001", "USB\\Vid_121f&Pid_0002", nullptr};
const char* const kPaniniDevicePatterns[] = {"VID_121F&PID_0001", "VID_121F&PID_0002", nullptr};
const char* const kPaniniCatalogPatterns[] = {"CatalogFile=MyVisionX.cat", nullptr};
const RegistryTrace kPaniniKeys[] = {
    {SERVICE_KEY, "WINDRVR6", nullptr, nullptr},
    {ENUM_KEYS, "usb", "vid_121f", nullptr},
    {CLASS_KEYS, "vid_121f", nullptr, nullptr},
    {REINSTALL_KEYS, "vid_121f", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#USB#Vid_121f&Pid_0001", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#USB#Vid_121f&Pid_0002", nullptr, nullptr},
    {SERVICE_KEY, nullptr, nullptr, nullptr},
};

const char* const kPaniniFiles[] = {"Drivers\\windrvr6.sys", nullptr};
const InfSearch kPaniniInfs[] = {
    {"oem*.?nf", kPaniniDevicePatterns, FirstOrSecond},
    {"WinDrvr6.?nf", kPaniniCatalogPatterns, First},
    {nullptr, nullptr, nullptr},
};
const InfSearch kPaniniPackageInfs[] = {
    {"oem*.?nf", kPaniniDevicePatterns, FirstOrSecond},
    {"mvx.?nf", kPaniniDevicePatterns, FirstOrSecond},
    {nullptr, nullptr, nullptr},
};

RemovalList PaniniCollect(RemovalList list, bool registryOnly, unsigned)
{
    return CollectModelTraces(list, MODEL_PANINI, registryOnly, kPaniniFiles, kPaniniInfs, kPaniniKeys);
}

bool PaniniPackage(unsigned) { return AnyInfSearchFinds(MODEL_PANINI, kPaniniPackageInfs); }

bool PaniniInstalled(unsigned generation)
{
    return (generation & DRIVER_CURRENT) && SystemDriverExists("windrvr6.sys")
           && PaniniPackage(generation);
}

bool PaniniConnected() { return IsHardwareIdPresent(kPaniniIds); }

// ---- RDM ----------------------------------------------------------------------------------

const char* const kRdmIds[] = {"USB\\Vid_0e1a&Pid_0004", nullptr};
const char* const kRdmPatterns[] = {"VID_0E1A&PID_0004", nullptr};
const RegistryTrace kRdmKeys[] = {
    {SERVICE_KEY, "USTP2", nullptr, nullptr},
    {ENUM_KEYS, "usb", "VID_0E1A", nullptr},
    {CLASS_KEYS, "VID_0E1A", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#USB#Vid_0e1a&Pid_0004", nullptr, nullptr},
    {REINSTALL_KEYS, "VID_0E1A", nullptr, nullptr},
    {SERVICE_KEY, nullptr, nullptr, nullptr},
};

const char* const kRdmFiles[] = {"Drivers\\ustp2.sys", nullptr};
const InfSearch kRdmInfs[] = {
    {"ustp2.?nf", kRdmPatterns, First},
    {"oem*.?nf", kRdmPatterns, First},
    {nullptr, nullptr, nullptr},
};

RemovalList RdmCollect(RemovalList list, bool registryOnly, unsigned)
{
    return CollectModelTraces(list, MODEL_RDM, registryOnly, kRdmFiles, kRdmInfs, kRdmKeys);
}

bool RdmPackage(unsigned) { return AnyInfSearchFinds(MODEL_RDM, kRdmInfs); }

bool RdmInstalled(unsigned generation)
{
    return (generation & DRIVER_CURRENT) && SystemDriverExists("ustp2.sys") && RdmPackage(generation)
           && AreComServersRegistered(RdmComServers);
}

// The RDM scanner is attached by USB or through its serial port driver.
bool RdmConnected()
{
    return IsHardwareIdPresent(kRdmIds) || IsSerialDevicePresent("\\Device\\RdmSu0");
}

// ---- Epson --------------------------------------------------------------------------------
// The maker's vendor id alone ("vid_04b8") also names its printers: every key is matched on
// the scanner's vendor and product id.

const char* const kEpsonIds[] = {"USB\\Vid_04B8&Pid_0202", nullptr};
const char* const kEpsonPatterns[] = {"VID_04B8&PID_0202", nullptr};
const RegistryTrace kEpsonKeys[] = {
    {ENUM_KEYS, "usb", "vid_04b8&pid_0202", nullptr},
    {ENUM_KEYS, "hid", "vid_04b8&pid_0202", nullptr},
    {CLASS_KEYS, "vid_04b8&pid_0202", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#USB#Vid_04b8&Pid_0202", nullptr, nullptr},
    {INTERFACE_KEYS, "##?#HID#Vid_04b8&Pid_0202", nullptr, nullptr},
    {REINSTALL_KEYS, "vid_04b8&pid_0202", nullptr, nullptr},
    {DIRECTINPUT_KEYS, "VID_04B8&PID_0202", nullptr, nullptr},
    {SERVICE_KEY, nullptr, nullptr, nullptr},
};

RemovalList EpsonCollect(RemovalList list, bool registryOnly, unsigned generations)
{
    if (!registryOnly && (generations & DRIVER_CURRENT)) {
        list = CollectInfFiles(list, MODEL_EPSON, "oem*.?nf", kEpsonPatterns, First);
        list = CollectSystemFile(list, MODEL_EPSON, "Drivers\\tmusbxp.sys");
    }
    return CollectRegistryTraces(list, MODEL_EPSON, kEpsonKeys);
}

bool EpsonPackage(unsigned generations)
{
    return (generations & DRIVER_CURRENT) && IsInfFileInStore(MODEL_EPSON, "oem*.?nf", kEpsonPatterns, First);
}

bool EpsonConnected() { return IsHardwareIdPresent(kEpsonIds); }

} // namespace

// Slot order: collectRemovals, findPackageInInfStore, removeDriver, installDriver,
// isDriverInstalled, isDeviceConnected, useSilentInstall.
const ScannerHandlers g_tellerScanHandlers = {
    TellerScanCollect, TellerScanPackage, RemoveTellerScanDriver, InstallTellerScanDriver,
    TellerScanInstalled, TellerScanConnected, AlwaysSilent,
};
const ScannerHandlers g_sb500Handlers = {
    Sb500Collect, Sb500Package, RemoveSb500Driver, InstallSb500Driver, Sb500Installed,
    Sb500Connected, AlwaysSilent,
};
const ScannerHandlers g_velscanHandlers = {
    VelscanCollect, VelscanPackage, RemoveVelscanDriver, InstallVelscanDriver, VelscanPackage,
    VelscanConnected, SilentAfterWindows2000,
};
const ScannerHandlers g_paniniHandlers = {
    PaniniCollect, PaniniPackage, RemovePaniniDriver, InstallPaniniDriver, PaniniInstalled,
    PaniniConnected, SilentBeforeVista,
};
const ScannerHandlers g_rdmHandlers = {
    RdmCollect, RdmPackage, RemoveRdmDriver, InstallRdmDriver, RdmInstalled, RdmConnected,
    AlwaysSilent,
};
const ScannerHandlers g_epsonHandlers = {
    EpsonCollect, EpsonPackage, RemoveEpsonDriver, InstallEpsonDriver, EpsonPackage,
    EpsonConnected, SilentAfterWindows2000,
};
