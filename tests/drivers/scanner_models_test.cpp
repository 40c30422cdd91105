// The model table and its dispatchers: records, names, the fixed results of empty slots,
// the silent-install thresholds, each model's traces collected from fixtures (with the
// decoys it must leave alone, the other model of a shared vendor among them), and the status
// texts from INF store and system file fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com_servers.h"
#include "driver_fixtures.h"
#include "removal_delete.h"
#include "scanner_models.h"

namespace {

// These are paths shared by the fixtures: the Reinstall key and, below a control set, prefixes of
// a class key, two interface classes and DirectInput properties. Each prefix ends in a backslash
// so a subkey name can be appended.
const char kReinstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reinstall";
const char kImages[] = "Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\";
const char kUsbInterfaces[] = "Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\";
const char kHidInterfaces[] = "Control\\DeviceClasses\\{4d1e55b2-f16f-11cf-88cb-001111000030}\\";
const char kDirectInput[] = "Control\\MediaProperties\\PrivateProperties\\DirectInput\\";

TEST(ScannerModels, TableHoldsEightRecordsInIdOrderThenTheEnd)
{
    struct Row {
        int id;
        const char* name;
        const char* key;
        bool handled;
    } rows[] = {
        {0, "Simulator", "simulate", false}, {1, "Teller Scan", "dcc", true},
        {2, "Canon", "canon", false},        {3, "RDM", "rdm", true},
        {4, "Panini", "panini", true},       {5, "Velscan", "velscan", true},
        {6, "Epson", "epson", true},         {7, "SB500", "sb500", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Row i must carry id i, so ids index the table directly.
        const ScannerModel& model = g_scannerModels[row.id];
        EXPECT_EQ(row.id, model.id);
        EXPECT_STREQ(row.name, model.name);
        EXPECT_STREQ(row.key, model.key);
        // Ids 0 and 2 have no handlers, and every model with handlers must fill both the removal
        // and install entries.
        EXPECT_EQ(row.handled, model.handlers != nullptr);
        if (model.handlers) {
            EXPECT_NE(nullptr, model.handlers->removeDriver);
            EXPECT_NE(nullptr, model.handlers->installDriver);
        }
        EXPECT_STREQ(row.name, ModelName(row.id));
    }
    // The record at kScannerModelCount, 8, closes the table with id -1. ModelName returns "?" for
    // any id outside 0 to 7.
    EXPECT_EQ(-1, g_scannerModels[kScannerModelCount].id);
    EXPECT_STREQ("?", ModelName(8));
    EXPECT_STREQ("?", ModelName(-1));

    // The dialog lists models in its own order, ended by -1; the loop checks all seven entries,
    // terminator included.
    const int dialogOrder[] = {MODEL_TELLER_SCAN, MODEL_SB500, MODEL_VELSCAN, MODEL_PANINI,
                               MODEL_RDM, MODEL_EPSON, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dialogOrder[i], g_dialogModels[i].modelId) << "entry " << i;
}

TEST(ScannerModels, EmptySlotsAndUnknownIdsGiveTheFixedResults)
{
    // A one-item list is passed in to see whether collection leaves it alone.
    RemovalList list = AddKeyRemoval(nullptr, 1, "System\\CurrentControlSet\\Services", "TS220");
    // Ids 0 and 2 are records without handlers; -1, 8 and 1000 lie outside the table.
    for (int id : {0, 2, -1, 8, 1000}) {   // Simulator, Canon and unknown ids
        SCOPED_TRACE(id);
        // For these ids, collection returns the very pointer it was given and adds nothing.
        EXPECT_EQ(list, ModelCollectRemovals(id, false, DRIVER_ALL_GENERATIONS, list));
        DriverRun report;
        // 7 is a marker: failed calls must leave reboot as it was.
        report.reboot = 7;
        EXPECT_FALSE(ModelRemoveDriver(id, DRIVER_ALL_GENERATIONS, &report));
        EXPECT_FALSE(ModelInstallDriver(id, &report));
        EXPECT_EQ(7, report.reboot);
        EXPECT_FALSE(ModelIsDriverInstalled(id, DRIVER_LEGACY));
        EXPECT_FALSE(ModelIsDriverInstalled(id, DRIVER_CURRENT));
        EXPECT_FALSE(ModelIsDeviceConnected(id));
        // With no model behind the id the answer is true even at 500, where some models answer
        // false.
        EXPECT_TRUE(ModelUseSilentInstall(id, SILENT_INSTALL_OPERATION, 500));
        EXPECT_STREQ("Not Installed", DriverStatusText(id));
        EXPECT_STREQ("Not Connected", DeviceStatusText(id));
    }
    // Without the client's driver packages every model's install and removal fails at once.
    for (int id = MODEL_TELLER_SCAN; id < kScannerModelCount; ++id) {
        SCOPED_TRACE(ModelName(id));
        // With no driver packages present, every handled model fails both calls, and a fresh
        // DriverRun's reboot still reads 0.
        DriverRun report;
        EXPECT_FALSE(ModelRemoveDriver(id, DRIVER_ALL_GENERATIONS, &report));
        EXPECT_FALSE(ModelInstallDriver(id, &report));
        EXPECT_EQ(0, report.reboot);
    }
    FreeRemovalList(list);
}

TEST(ScannerModels, SilentInstallDependsOnTheWindowsVersion)
{
    // The last argument is a Windows version number. Each row gives the answers at 500, 501, 600
    // and 601, so MODEL_VELSCAN and MODEL_EPSON turn silent from 501, while MODEL_PANINI stops
    // being silent from 600.
    struct Row {
        int id;
        bool silent500, silent501, silent600, silent601;
    } rows[] = {
        {MODEL_TELLER_SCAN, true, true, true, true},  {MODEL_SB500, true, true, true, true},
        {MODEL_RDM, true, true, true, true},          {MODEL_VELSCAN, false, true, true, true},
        {MODEL_EPSON, false, true, true, true},       {MODEL_PANINI, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ModelName(row.id));
        EXPECT_EQ(row.silent500, ModelUseSilentInstall(row.id, SILENT_INSTALL_OPERATION, 500));
        EXPECT_EQ(row.silent501, ModelUseSilentInstall(row.id, SILENT_INSTALL_OPERATION, 501));
        EXPECT_EQ(row.silent600, ModelUseSilentInstall(row.id, SILENT_INSTALL_OPERATION, 600));
        EXPECT_EQ(row.silent601, ModelUseSilentInstall(row.id, SILENT_INSTALL_OPERATION, 601));
    }
}

// One fixture of a model's traces: a key of the test's control set (with an optional string
// value), a Reinstall key, a system file or an INF store file; `found` says whether the
// model's collection must report it.
struct Trace {
    // where chooses which of the four places gets the fixture and which of the other fields apply.
    enum Where { KEY, REINSTALL, SYSTEM_FILE, INF_FILE } where;
    std::string path;        // relative to the control set, Reinstall, the system folder, INF
    const char* valueName;   // KEY: value to set, REINSTALL: the device instance id
    std::string value;
    // false marks a decoy the model must not report.
    bool found;
};

struct ModelTraces {
    int model;
    // Generation bits passed to the collection; every entry of AllModelTraces uses
    // DRIVER_ALL_GENERATIONS.
    unsigned generations;
    std::vector<Trace> traces;
};

// Same [Version] wrapper as the safety test uses, so the INF scanners read the body.
std::string Inf(const std::string& body)
{
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + body + "\r\n";
}

std::vector<ModelTraces> AllModelTraces()
{
    const std::string images = kImages;
    const std::string usb = kUsbInterfaces;
    const std::string hid = kHidInterfaces;
    const std::string input = kDirectInput;
    // Each model's traces sit beside decoys that come close: a service name that only extends a
    // real one, the same vendor with another product id, and another model's ids in class,
    // interface or Reinstall keys. Others are an INF with a printer's id and, for MODEL_VELSCAN,
    // INF files set apart by their DriverVer or CatalogFile lines.
    return {
        {MODEL_TELLER_SCAN, DRIVER_ALL_GENERATIONS, {
            {Trace::KEY, "Services\\TS220", nullptr, "", true},
            {Trace::KEY, "Services\\TS220Loader", nullptr, "", true},
            {Trace::KEY, "Services\\TSUSB2", nullptr, "", true},
            {Trace::KEY, "Services\\TS220X", nullptr, "", false},
            {Trace::KEY, "Enum\\usb\\Vid_08b1&Pid_0008", nullptr, "", true},
            {Trace::KEY, "Enum\\usb\\VID_08B1&PID_0020", nullptr, "", true},
            // The SB500's and an unknown product of the same vendor.
            {Trace::KEY, "Enum\\usb\\VID_08B1&PID_00F0", nullptr, "", false},
            {Trace::KEY, "Enum\\usb\\VID_08B1&PID_003C", nullptr, "", false},
            {Trace::KEY, "Enum\\usb\\VID_08B1&PID_0010", nullptr, "", false},
            {Trace::KEY, "Enum\\usb\\Vid_04b8&Pid_0005", nullptr, "", false},
            {Trace::KEY, images + "0000", "MatchingDeviceId", "usb\\vid_08b1&pid_0008", true},
            {Trace::KEY, images + "0001", "MatchingDeviceId", "DST_SpA_TS300/350/400ES_1", true},
            {Trace::KEY, images + "0002", "MatchingDeviceId", "usb\\vid_04b8&pid_0005", false},
            {Trace::KEY, images + "0003", "MatchingDeviceId", "usb\\vid_08b1&pid_00f0", false},
            {Trace::KEY, images + "0004", "MatchingDeviceId", "usb\\vid_08b1&pid_0013", true},
            // Two of the model's devices in one interface class: both are its traces.
            {Trace::KEY, usb + "##?#USB#Vid_08b1&Pid_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::KEY, usb + "##?#USB#VID_08B1&PID_0013#5&3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::KEY, usb + "##?#USB#VID_08B1&PID_00F0#5&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", false},
            {Trace::REINSTALL, "9911", "USB\\VID_08B1&PID_0008\\5&1", "", true},
            {Trace::REINSTALL, "9912", "USB\\VID_04B8&PID_0005\\1", "", false},
            {Trace::REINSTALL, "9913", "USB\\VID_08B1&PID_00F0\\5&2", "", false},
            {Trace::SYSTEM_FILE, "Drivers\\TS220Loader.SYS", nullptr, "", true},
            {Trace::SYSTEM_FILE, "Drivers\\tsusb2.sys", nullptr, "", true},
            {Trace::SYSTEM_FILE, "Drivers\\CX30Firmware.bin", nullptr, "", true},
            {Trace::SYSTEM_FILE, "Drivers\\ts990other.sys", nullptr, "", false},
            {Trace::INF_FILE, "ts991.inf", nullptr, Inf("%D%=I,USB\\VID_08B1&PID_0008"), true},
            {Trace::INF_FILE, "oem991.inf", nullptr, Inf("Model=DST_SpA_TS300/350/400ES_1"), true},
            {Trace::INF_FILE, "oem992.inf", nullptr, Inf("%D%=I,USB\\VID_04B8&PID_0005"), false},
        }},
        {MODEL_SB500, DRIVER_ALL_GENERATIONS, {
            {Trace::KEY, "Enum\\usb\\Vid_08b1&Pid_00f0", nullptr, "", true},
            {Trace::KEY, "Enum\\usb\\VID_08B1&PID_003C", nullptr, "", true},
            {Trace::KEY, "Enum\\usb\\Vid_08b1&Pid_0008", nullptr, "", false},
            {Trace::KEY, "Services\\TS220", nullptr, "", false},
            {Trace::KEY, images + "0000", "MatchingDeviceId", "usb\\vid_08b1&pid_00f0", true},
            {Trace::KEY, images + "0001", "MatchingDeviceId", "usb\\vid_08b1&pid_0008", false},
            {Trace::KEY, usb + "##?#USB#Vid_08b1&Pid_00f0#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::KEY, usb + "##?#USB#VID_08B1&PID_0008#5&3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", false},
            {Trace::REINSTALL, "9921", "USB\\VID_08B1&PID_00F0\\5&1", "", true},
            {Trace::REINSTALL, "9922", "USB\\VID_08B1&PID_0013\\5&3", "", false},
            {Trace::SYSTEM_FILE, "DCSB500.DLL", nullptr, "", true},
            {Trace::SYSTEM_FILE, "DCSB5CAL.DLL", nullptr, "", true},
            {Trace::INF_FILE, "oem993.inf", nullptr, Inf("%D%=I,USB\\VID_08B1&PID_00F0"), true},
            {Trace::INF_FILE, "oem994.inf", nullptr, Inf("%D%=I,USB\\VID_08B1&PID_0008"), false},
        }},
        {MODEL_VELSCAN, DRIVER_ALL_GENERATIONS, {
            {Trace::KEY, "Enum\\usb\\Vid_1431&Pid_6100", nullptr, "", true},
            {Trace::KEY, "Enum\\hid\\Vid_1431&Pid_6100&MI_00", nullptr, "", true},
            {Trace::KEY, images + "0000", "MatchingDeviceId", "usb\\vid_1431&pid_6100", true},
            {Trace::KEY, usb + "##?#USB#Vid_1431&Pid_6100#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::KEY, hid + "##?#HID#Vid_1431&Pid_6100#5&1#{4d1e55b2-f16f-11cf-88cb-001111000030}", nullptr, "", true},
            {Trace::KEY, input + "VID_1431&PID_6100", nullptr, "", true},
            {Trace::REINSTALL, "9951", "USB\\VID_1431&PID_6100\\5&1", "", true},
            {Trace::SYSTEM_FILE, "Drivers\\priusbd.sys", nullptr, "", true},
            {Trace::INF_FILE, "oem995.inf", nullptr, Inf("DriverVer=01/25/2008,1.0.0.3\r\n%D%=I,USB\\VID_1431&PID_6100"), true},
            {Trace::INF_FILE, "oem996.inf", nullptr, Inf("CatalogFile=priusbd.cat\r\n%D%=I,USB\\VID_1431&PID_6100"), true},
            {Trace::INF_FILE, "oem997.inf", nullptr, Inf("DriverVer=07/01/2009,3.0.0.0\r\n%D%=I,USB\\VID_1431&PID_6100"), false},
            {Trace::INF_FILE, "oem998.inf", nullptr, Inf("CatalogFile=priusbd.cat"), false},
        }},
        {MODEL_PANINI, DRIVER_ALL_GENERATIONS, {
            {Trace::KEY, "Services\\WINDRVR6", nullptr, "", true},
            {Trace::KEY, "Enum\\usb\\Vid_121f&Pid_0001", nullptr, "", true},
            {Trace::KEY, images + "0000", "MatchingDeviceId", "usb\\vid_121f&pid_0002", true},
            {Trace::KEY, usb + "##?#USB#Vid_121f&Pid_0001#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::KEY, usb + "##?#USB#Vid_121f&Pid_0002#5&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::REINSTALL, "9941", "USB\\VID_121F&PID_0001\\5&1", "", true},
            {Trace::SYSTEM_FILE, "Drivers\\windrvr6.sys", nullptr, "", true},
            {Trace::INF_FILE, "oem990.inf", nullptr, Inf("%D%=I,USB\\VID_121F&PID_0002"), true},
            {Trace::INF_FILE, "WinDrvr6.inf", nullptr, Inf("CatalogFile=MyVisionX.cat"), true},
            {Trace::INF_FILE, "WinDrvr6.pnf", nullptr, Inf("CatalogFile=other.cat"), false},
        }},
        {MODEL_RDM, DRIVER_ALL_GENERATIONS, {
            {Trace::KEY, "Services\\USTP2", nullptr, "", true},
            {Trace::KEY, "Enum\\usb\\VID_0E1A&PID_0004", nullptr, "", true},
            {Trace::KEY, images + "0000", "MatchingDeviceId", "usb\\vid_0e1a&pid_0004", true},
            {Trace::KEY, usb + "##?#USB#Vid_0e1a&Pid_0004#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::REINSTALL, "9931", "USB\\VID_0E1A&PID_0004\\5&1", "", true},
            {Trace::SYSTEM_FILE, "Drivers\\ustp2.sys", nullptr, "", true},
            {Trace::INF_FILE, "ustp2.inf", nullptr, Inf("%D%=I,USB\\VID_0E1A&PID_0004"), true},
            {Trace::INF_FILE, "oem989.inf", nullptr, Inf("%D%=I,USB\\VID_0E1A&PID_0004"), true},
        }},
        // Epson's vendor id also names its printers: only the scanner's keys are traces.
        {MODEL_EPSON, DRIVER_ALL_GENERATIONS, {
            {Trace::KEY, "Enum\\usb\\Vid_04b8&Pid_0202", nullptr, "", true},
            {Trace::KEY, "Enum\\usb\\Vid_04b8&Pid_0005", nullptr, "", false},
            {Trace::KEY, "Enum\\hid\\Vid_04b8&Pid_0202&MI_00", nullptr, "", true},
            {Trace::KEY, images + "0000", "MatchingDeviceId", "usb\\vid_04b8&pid_0202", true},
            {Trace::KEY, images + "0001", "MatchingDeviceId", "usb\\vid_04b8&pid_0005", false},
            {Trace::KEY, usb + "##?#USB#Vid_04b8&Pid_0005#5&9#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", false},
            {Trace::KEY, usb + "##?#USB#Vid_04b8&Pid_0202#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, "", true},
            {Trace::KEY, hid + "##?#HID#Vid_04b8&Pid_0202#5&1#{4d1e55b2-f16f-11cf-88cb-001111000030}", nullptr, "", true},
            {Trace::KEY, input + "VID_04B8&PID_0005", nullptr, "", false},
            {Trace::KEY, input + "VID_04B8&PID_0202", nullptr, "", true},
            {Trace::REINSTALL, "9961", "USB\\VID_04B8&PID_0202\\5&1", "", true},
            {Trace::REINSTALL, "9962", "USB\\VID_04B8&PID_0005\\1", "", false},
            {Trace::SYSTEM_FILE, "Drivers\\tmusbxp.sys", nullptr, "", true},
            {Trace::INF_FILE, "oem988.inf", nullptr, Inf("%D%=I,USB\\VID_04B8&PID_0202"), true},
            {Trace::INF_FILE, "oem987.inf", nullptr, Inf("%Printer%=I,USB\\VID_04B8&PID_0005"), false},
        }},
    };
}

// Lays out the fixtures of `traces` in `set` and returns the items the model must report,
// with `registryOnly` leaving the files out.
std::vector<std::string> PlantTraces(const ModelTraces& traces, RegistryFixture& registry,
                                     const ControlSetFixture& set, InfStoreFixture& files,
                                     bool registryOnly)
{
    // For each trace the fixture goes in place and the text the list should hold is recorded. That
    // text is set.Item for a control-set key, the Reinstall key path as written, or the file path
    // the fixture returns.
    std::vector<std::string> expected;
    for (const Trace& trace : traces.traces) {
        std::string item;
        switch (trace.where) {
        case Trace::KEY:
            registry.CreateKey(set.Key(trace.path));
            if (trace.valueName)
                registry.SetString(set.Key(trace.path), trace.valueName, trace.value);
            item = set.Item(trace.path);
            break;
        case Trace::REINSTALL: {
            const std::string key = std::string(kReinstall) + "\\" + trace.path;
            registry.CreateOwned(key);
            // The multi-string holds the device instance id from valueName; that id, not the key's
            // number, ties the entry to a model, as 9912 shows with a printer's id.
            registry.SetMultiString(key, "DeviceInstanceIds", {trace.valueName});
            item = key;
            break;
        }
        case Trace::SYSTEM_FILE:
            item = files.AddFile(SystemFolder() + "\\" + trace.path, "driver file");
            break;
        case Trace::INF_FILE:
            item = files.Add(trace.path, trace.value);
            break;
        }
        // A reset still gets its file traces planted but expects none of them; decoys are planted
        // and never expected.
        const bool isFile = trace.where == Trace::SYSTEM_FILE || trace.where == Trace::INF_FILE;
        if (trace.found && !(registryOnly && isFile))
            expected.push_back(item);
    }
    // Sorted because list order follows discovery, which this comparison ignores.
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Besides sorting the texts, checks that every item carries the model id the collection was run
// for.
std::vector<std::string> Sorted(RemovalList list, int modelId)
{
    std::vector<std::string> texts;
    for (RemovalItem* item = list; item; item = item->next) {
        EXPECT_EQ(modelId, item->modelId) << item->text;
        texts.push_back(item->text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(ScannerModels, EachModelCollectsItsOwnTracesAndNoDecoy)
{
    // Each model and mode gets fresh fixtures and the control set ControlSet991, so one run's
    // traces cannot show up in another's.
    for (const ModelTraces& traces : AllModelTraces()) {
        for (bool registryOnly : {false, true}) {
            SCOPED_TRACE(std::string(ModelName(traces.model)) + (registryOnly ? " reset" : " annihilate"));
            RegistryFixture registry;
            ControlSetFixture set(registry, "ControlSet991");
            InfStoreFixture files;
            const std::vector<std::string> expected = PlantTraces(traces, registry, set, files, registryOnly);
            RemovalList list = ModelCollectRemovals(traces.model, registryOnly, traces.generations, nullptr);
            EXPECT_EQ(expected, Sorted(list, traces.model));
            FreeRemovalList(list);
        }
    }
}

// Teller Scan and SB500 share their vendor id. With both models' device, class, interface and
// reinstall keys in place, each model's reset lists only its own keys, deletes them, and
// leaves the other's.
TEST(ScannerModels, TellerScanAndSb500EachDeleteOnlyTheirOwnKeys)
{
    const std::string images = kImages;
    const std::string usb = kUsbInterfaces;
    const std::string reinstall = std::string(kReinstall) + "\\";
    // A path starting with R stands for a Reinstall subkey, so one table holds both kinds of key.
    struct Key {
        int model;
        std::string path;           // below the control set, or "R" + the Reinstall subkey
        const char* valueName;
        std::string value;
    };
    // Both models' keys are planted in every round; the round's model decides which of them count
    // as own.
    const Key keys[] = {
        {MODEL_TELLER_SCAN, "Enum\\usb\\VID_08B1&PID_0013", nullptr, ""},
        {MODEL_TELLER_SCAN, images + "0000", "MatchingDeviceId", "usb\\vid_08b1&pid_0013"},
        {MODEL_TELLER_SCAN, usb + "##?#USB#VID_08B1&PID_0013#6&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, ""},
        {MODEL_TELLER_SCAN, "R9971", "DeviceInstanceIds", "USB\\VID_08B1&PID_0013\\6&1"},
        {MODEL_SB500, "Enum\\usb\\VID_08B1&PID_00F0", nullptr, ""},
        {MODEL_SB500, "Enum\\usb\\VID_08B1&PID_003C", nullptr, ""},
        {MODEL_SB500, images + "0001", "MatchingDeviceId", "usb\\vid_08b1&pid_00f0"},
        {MODEL_SB500, usb + "##?#USB#VID_08B1&PID_00F0#6&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr, ""},
        {MODEL_SB500, "R9972", "DeviceInstanceIds", "USB\\VID_08B1&PID_00F0\\6&2"},
    };
    for (int model : {MODEL_TELLER_SCAN, MODEL_SB500}) {
        SCOPED_TRACE(ModelName(model));
        RegistryFixture registry;
        ControlSetFixture set(registry, "ControlSet992");
        std::vector<std::string> own;
        std::vector<std::string> others;
        for (const Key& key : keys) {
            // "R9971" becomes the Reinstall key's subkey 9971 holding a multi-string instance id.
            // Any other path goes below the control set with an optional string value.
            const bool reinstallKey = key.path[0] == 'R';
            const std::string path = reinstallKey ? reinstall + key.path.substr(1) : set.Key(key.path);
            if (reinstallKey) {
                registry.CreateOwned(path);
                registry.SetMultiString(path, key.valueName, {key.value});
            } else {
                registry.CreateKey(path);
                if (key.valueName)
                    registry.SetString(path, key.valueName, key.value);
            }
            (key.model == model ? own : others).push_back(path);
        }

        // A reset collection, so only keys are listed.
        RemovalList list = ModelCollectRemovals(model, true, DRIVER_ALL_GENERATIONS, nullptr);
        std::vector<std::string> listed;
        for (const std::string& text : Sorted(list, model)) {
            // Only what this test planted: the prefix's own control sets may hold other keys.
            if (text.find("ControlSet992") != std::string::npos || text.find("\\Reinstall\\997") != std::string::npos)
                listed.push_back(text);
        }
        std::vector<std::string> expected;
        for (const std::string& path : own)
            expected.push_back(path.compare(0, 7, "SYSTEM\\") == 0 ? "System" + path.substr(6) : path);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, listed);

        // Deletion goes through the collected list. Afterwards each own key must be gone and each
        // of the other model's keys still present.
        DeleteRemovalList(list);
        FreeRemovalList(list);
        for (const std::string& path : own)
            EXPECT_FALSE(KeyExists(path)) << path;
        for (const std::string& path : others)
            EXPECT_TRUE(KeyExists(path)) << path << " belongs to the other model";
    }
}

TEST(ScannerModels, GenerationBitsChooseVelscanAndEpsonFiles)
{
    // Two Velscan INFs are told apart by content: the one with DriverVer is expected under
    // DRIVER_LEGACY, and the one with CatalogFile under DRIVER_CURRENT together with the driver
    // file.
    InfStoreFixture files;
    const std::string legacy = files.Add("oem985.inf", Inf("DriverVer=01/25/2008,1.0.0.3\r\n%D%=I,USB\\VID_1431&PID_6100"));
    const std::string current = files.Add("oem986.inf", Inf("CatalogFile=priusbd.cat\r\n%D%=I,USB\\VID_1431&PID_6100"));
    const std::string driver = files.AddFile(SystemFolder() + "\\Drivers\\priusbd.sys", "driver");
    const std::string epson = files.Add("oem984.inf", Inf("%D%=I,USB\\VID_04B8&PID_0202"));
    // With no registry fixture, each case expects exactly these file paths in the list and nothing
    // else.
    struct Case {
        int model;
        unsigned generations;
        std::vector<std::string> files;
    } cases[] = {
        {MODEL_VELSCAN, DRIVER_LEGACY, {legacy}},
        {MODEL_VELSCAN, DRIVER_CURRENT, {current, driver}},
        {MODEL_VELSCAN, DRIVER_ALL_GENERATIONS, {legacy, current, driver}},
        {MODEL_EPSON, DRIVER_LEGACY, {}},
        {MODEL_EPSON, DRIVER_CURRENT, {epson}},
    };
    // Non-const because each case's expected files are sorted in place before comparing.
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(ModelName(c.model)) + " " + std::to_string(c.generations));
        RemovalList list = ModelCollectRemovals(c.model, false, c.generations, nullptr);
        std::sort(c.files.begin(), c.files.end());
        EXPECT_EQ(c.files, Sorted(list, c.model));
        FreeRemovalList(list);
    }
}

// Collecting a second model onto the first's list prepends it, so the later model's item reads
// first.
TEST(ScannerModels, TwoModelsCollectedTogetherReadSecondModelFirst)
{
    RegistryFixture registry;
    ControlSetFixture set(registry, "ControlSet991");
    // Only two service keys are planted, one per model, and the collections are resets, so the
    // list ends after two items.
    registry.CreateKey(set.Key("Services\\TS220"));
    registry.CreateKey(set.Key("Services\\USTP2"));
    RemovalList list = ModelCollectRemovals(MODEL_TELLER_SCAN, true, DRIVER_ALL_GENERATIONS, nullptr);
    list = ModelCollectRemovals(MODEL_RDM, true, DRIVER_ALL_GENERATIONS, list);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(MODEL_RDM, list->modelId);
    EXPECT_EQ(set.Item("Services\\USTP2"), list->text);
    ASSERT_NE(nullptr, list->next);
    EXPECT_EQ(MODEL_TELLER_SCAN, list->next->modelId);
    EXPECT_EQ(nullptr, list->next->next);
    FreeRemovalList(list);
}

// Builds PNF-style bytes: 32 zero bytes, then the id as UTF-16LE by following each char with a
// zero byte, then a two-byte terminator. "AB" gives 32 + 4 + 2 = 38 bytes; only ASCII ids come out
// right.
std::string Pnf(const std::string& id)
{
    std::string bytes(32, '\0');
    for (char c : id) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes + std::string(2, '\0');
}

TEST(ScannerModels, VelscanStatusFromItsTwoGenerations)
{
    struct Case {
        bool legacy, current;
        const char* text;
    } cases[] = {
        {false, false, "Not Installed"},
        {true, false, "Error (old)"},
        {false, true, "Installed"},
        {true, true, "Installed"},
    };
    // Each case plants none, one or both of the INF files in a fresh store. The two files carry
    // different id-independent lines, a CatalogFile or a DriverVer, beside the same hardware id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InfStoreFixture files;
        if (c.legacy)
            files.Add("oem985.inf", Inf("CatalogFile=pertechmcro.cat\r\n%D%=I,USB\\VID_1431&PID_6100"));
        if (c.current)
            files.Add("oem986.inf", Inf("DriverVer=06/13/2008,2.0.0.2\r\n%D%=I,USB\\VID_1431&PID_6100"));
        EXPECT_STREQ(c.text, DriverStatusText(MODEL_VELSCAN));
    }
}

TEST(ScannerModels, PackageModelsAreInstalledWithTheirInfPnfAndFiles)
{
    // Path of a DLL in the system folder, given as the server file of each fake COM registration.
    const std::string dll = SystemFolder() + "\\shlwapi.dll";
    // The table shows what each status needs: MODEL_TELLER_SCAN needs INF and PNF, MODEL_PANINI
    // needs windrvr6.sys, and MODEL_RDM needs ustp2.sys and its COM servers. MODEL_EPSON needs the
    // scanner's id rather than a printer's.
    struct Case {
        const char* name;
        int model;
        std::vector<std::pair<std::string, std::string>> infFiles;
        std::vector<std::string> systemFiles;
        bool comServers;
        const char* text;
    } cases[] = {
        {"Teller Scan INF and PNF", MODEL_TELLER_SCAN,
         {{"oem980.inf", Inf("%D%=I,USB\\VID_08B1&PID_0008")}, {"oem980.pnf", Pnf("USB\\VID_08B1&PID_0008")}},
         {}, false, "Installed"},
        {"Teller Scan named ts", MODEL_TELLER_SCAN,
         {{"ts980.inf", Inf("DST_SpA_TS300/350/400ES_1")}, {"ts980.pnf", Pnf("DST_SpA_TS300/350/400ES_1")}},
         {}, false, "Installed"},
        {"Teller Scan INF alone", MODEL_TELLER_SCAN,
         {{"oem980.inf", Inf("%D%=I,USB\\VID_08B1&PID_0008")}}, {}, false, "Not Installed"},
        {"SB500", MODEL_SB500,
         {{"oem981.inf", Inf("%D%=I,USB\\VID_08B1&PID_00F0")}, {"oem981.pnf", Pnf("USB\\VID_08B1&PID_00F0")}},
         {}, false, "Installed"},
        {"Panini", MODEL_PANINI, {{"oem982.inf", Inf("%D%=I,USB\\VID_121F&PID_0001")}},
         {"Drivers\\windrvr6.sys"}, false, "Installed"},
        {"Panini from mvx", MODEL_PANINI, {{"mvx.inf", Inf("%D%=I,USB\\VID_121F&PID_0002")}},
         {"Drivers\\windrvr6.sys"}, false, "Installed"},
        {"Panini without windrvr6.sys", MODEL_PANINI, {{"oem982.inf", Inf("%D%=I,USB\\VID_121F&PID_0001")}},
         {}, false, "Not Installed"},
        {"RDM", MODEL_RDM, {{"oem983.inf", Inf("%D%=I,USB\\VID_0E1A&PID_0004")}},
         {"Drivers\\ustp2.sys"}, true, "Installed"},
        {"RDM without its COM servers", MODEL_RDM, {{"ustp2.inf", Inf("%D%=I,USB\\VID_0E1A&PID_0004")}},
         {"Drivers\\ustp2.sys"}, false, "Not Installed"},
        {"RDM without ustp2.sys", MODEL_RDM, {{"ustp2.inf", Inf("%D%=I,USB\\VID_0E1A&PID_0004")}},
         {}, true, "Not Installed"},
        {"Epson", MODEL_EPSON, {{"oem984.inf", Inf("%D%=I,USB\\VID_04B8&PID_0202")}}, {}, false, "Installed"},
        {"Epson printer only", MODEL_EPSON, {{"oem984.inf", Inf("%D%=I,USB\\VID_04B8&PID_0005")}}, {}, false,
         "Not Installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryFixture registry;
        ScopedRegistryValue footprint(registry, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup",
                                      "MinimizeFootprint");
        // The MinimizeFootprint value is deleted for each case, so every status is read with it
        // absent.
        footprint.Delete();
        InfStoreFixture files;
        for (const auto& inf : c.infFiles)
            files.Add(inf.first, inf.second);
        for (const std::string& file : c.systemFiles)
            files.AddFile(SystemFolder() + "\\" + file, "driver");
        if (c.comServers) {
            // RdmComServers ends with an entry whose clsid is null. Each CLSID is converted from
            // UTF-16 to the ANSI code page, and 64 bytes hold a braced CLSID of 38 characters plus
            // its terminator.
            for (const ComServer* server = RdmComServers; server->clsid; ++server) {
                char clsid[64];
                WideCharToMultiByte(CP_ACP, 0, server->clsid, -1, clsid, sizeof clsid, nullptr, nullptr);
                RegisterFakeComServer(registry, clsid, server->progId, dll);
            }
        }
        EXPECT_STREQ(c.text, DriverStatusText(c.model));
        // No case, installed or not, may report a DRIVER_LEGACY installation.
        EXPECT_FALSE(ModelIsDriverInstalled(c.model, DRIVER_LEGACY)) << "one generation only";
    }
}

} // namespace
