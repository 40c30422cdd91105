// The cleanup deletes exactly what the user confirmed: the registry trees and folders it
// works in are snapshotted (values, security descriptors, file sizes, attributes and hashes)
// before and after a Teller Scan and Epson removal, with decoys planted beside every target,
// both through the cleanup engine and through the Manage dialog's Reset and Annihilate.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "confirm_removal_dialog.h"
#include "dialog_helpers.h"
#include "driver_fixtures.h"
#include "environment.h"
#include "manage_drivers_dialog.h"
#include "modal_driver.h"
#include "registry_snapshot.h"
#include "removal_delete.h"
#include "resource.h"
#include "scanner_models.h"

namespace {

// Fixtures are planted in this control set, and Take snapshots all of it. Listed texts name it
// after "System\\".
const char kSet[] = "ControlSet992";
const char kReinstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reinstall";
const char kImages[] = "Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\";
const char kUsbInterfaces[] = "Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\";
const char kDirectInput[] = "Control\\MediaProperties\\PrivateProperties\\DirectInput\\";

// Wraps a body in a minimal [Version] section with CRLF line ends. The body carries the hardware
// id a model matches.
std::string Inf(const std::string& body)
{
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + body + "\r\n";
}

class SafetyTest : public ::testing::Test {
protected:
    // Both helpers build paths starting with upper-case SYSTEM, the form the fixture and snapshots
    // use, while the removal list's texts start with System.
    std::string SetKey(const std::string& relative) const
    {
        return "SYSTEM\\" + std::string(kSet) + "\\" + relative;
    }
    std::string CurrentKey(const std::string& relative) const
    {
        return "SYSTEM\\CurrentControlSet\\" + relative;
    }

    // Targets and decoys, in the test's control set, CurrentControlSet, Reinstall, the
    // Drivers folder and the INF store.
    void Plant()
    {
        const std::string images = kImages;
        const std::string interfaces = kUsbInterfaces;
        const std::string input = kDirectInput;
        registry.Own("SYSTEM\\" + std::string(kSet));

        // Teller Scan targets, one of them shut to everyone (the reset must open it; a service
        // key that cannot be read is not found, but a device key is found by its name).
        registry.SetString(SetKey("Services\\TS220"), "ImagePath", "system32\\drivers\\ts220.sys");
        // A readable subkey of a target service key; the removal must take it along with its
        // parent.
        registry.CreateKey(SetKey("Services\\TS220\\Enum"));
        registry.CreateOwned(CurrentKey("Services\\TS220"));
        registry.CreateOwned(CurrentKey("Services\\TSUSB2"));
        registry.SetString(SetKey("Enum\\USB\\Vid_08b1&Pid_0008\\5&1"), "HardwareID", "USB\\VID_08B1&PID_0008");
        // The SDDL sets a protected DACL whose one ACE denies all key access to Everyone, so
        // nothing can open the key or read its 5&1 instance until its security changes.
        SetKeySecurity(SetKey("Enum\\USB\\Vid_08b1&Pid_0008"), "O:BAG:SYD:P(D;;KA;;;WD)");
        registry.CreateOwned(CurrentKey("Enum\\USB\\Vid_08b1&Pid_0013"));
        registry.SetString(SetKey(images + "0000"), "MatchingDeviceId", "usb\\vid_08b1&pid_0008");
        registry.CreateKey(SetKey(interfaces + "##?#USB#Vid_08b1&Pid_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\#"));
        // The Reinstall entry names the planted 5&1 instance by its device instance id, and that
        // id is what ties it to the target device.
        registry.CreateOwned(std::string(kReinstall) + "\\9981");
        registry.SetMultiString(std::string(kReinstall) + "\\9981", "DeviceInstanceIds", {"USB\\VID_08B1&PID_0008\\5&1"});
        // Epson scanner targets.
        registry.CreateKey(SetKey("Enum\\USB\\Vid_04b8&Pid_0202\\7&2"));
        registry.SetString(SetKey(images + "0001"), "MatchingDeviceId", "usb\\vid_04b8&pid_0202");
        registry.CreateKey(SetKey(input + "VID_04B8&PID_0202"));

        // Decoys beside them.
        registry.CreateKey(SetKey("Services\\TS220X"));
        // TS220X only extends the name TS220, so matching service names by prefix would wrongly
        // take both of these.
        registry.CreateOwned(CurrentKey("Services\\TS220X"));
        registry.CreateKey(SetKey("Enum\\USB\\Vid_04b8&Pid_0005\\1"));          // an Epson printer
        registry.SetString(SetKey(images + "0002"), "MatchingDeviceId", "usb\\vid_04b8&pid_0005");
        registry.CreateKey(SetKey(input + "VID_04B8&PID_0005"));
        registry.CreateOwned(std::string(kReinstall) + "\\9982");
        registry.SetMultiString(std::string(kReinstall) + "\\9982", "DeviceInstanceIds", {"USB\\VID_04B8&PID_0005\\1"});
        // Also denied to everyone but of a product that is not a target, so neither its presence
        // nor its security descriptor may change.
        registry.CreateKey(SetKey("Enum\\USB\\Vid_04b8&Pid_0007"));               // shut to everyone
        SetKeySecurity(SetKey("Enum\\USB\\Vid_04b8&Pid_0007"), "O:BAG:SYD:P(D;;KA;;;WD)");
        // A decoy of the target vendor whose product id matches neither target, with a
        // 200-character tail on its name.
        registry.CreateKey(SetKey("Enum\\USB\\Vid_08b1&Pid_0009" + std::string(200, 'z')));  // path too long

        // Files: targets (one read-only), and decoys.
        targetFiles = {
            files.AddFile(SystemFolder() + "\\Drivers\\tsusb2.sys", "teller scan driver"),
            files.AddFile(SystemFolder() + "\\Drivers\\TS220Firmware.bin", "firmware"),
            files.AddFile(SystemFolder() + "\\Drivers\\tmusbxp.sys", "epson driver"),
            files.Add("oem996.inf", Inf("%D%=I,USB\\VID_08B1&PID_0008")),
            files.Add("oem996.pnf", std::string(16, '\0') + Utf16("USB\\VID_08B1&PID_0008") + std::string(2, '\0')),
            files.Add("oem995.inf", "\xFF\xFE" + Utf16(Inf("%D%=I,USB\\VID_04B8&PID_0202,USB\\X"))),
        };
        // The read-only target is still expected among the removed files after Proceed.
        SetFileAttributesA(targetFiles[0].c_str(), FILE_ATTRIBUTE_READONLY);
        // File decoys: an unrelated driver beside the targets, a printer INF of the same vendor, a
        // file with a target's hardware id whose name does not end in .inf, and a folder named
        // like an INF.
        files.AddFile(SystemFolder() + "\\Drivers\\tsusb3.sys", "unrelated driver");
        files.Add("oem993.inf", Inf("%Printer%=I,USB\\VID_04B8&PID_0005"));
        files.Add("oem7.inf_old", Inf("%D%=I,USB\\VID_08B1&PID_0008"));
        files.AddFolder("oem994.inf");
    }

    // Covers the planted control set, five CurrentControlSet trees, Reinstall, the INF store and
    // Drivers. A change outside these is invisible to the diffs.
    Snapshot Take() const
    {
        Snapshot snapshot;
        SnapshotKeyTree("SYSTEM\\" + std::string(kSet), snapshot);
        for (const char* tree : {"Services", "Enum", "Control\\Class", "Control\\DeviceClasses",
                                 "Control\\MediaProperties"})
            SnapshotKeyTree(CurrentKey(tree), snapshot);
        SnapshotKeyTree(kReinstall, snapshot);
        SnapshotFolder(InfFolder(), snapshot);
        SnapshotFolder(SystemFolder() + "\\Drivers", snapshot);
        return snapshot;
    }

    // Checks Teller Scan and Epson in the Manage dialog, runs Reset (`registryOnly`) or
    // Annihilate, and proceeds or cancels in the confirmation dialog. Everything the dialog
    // listed, and only that, must be gone after Proceed; nothing after Cancel.
    void RunThroughTheDialog(bool registryOnly, bool proceed)
    {
        Plant();
        // These are globals the dialogs read: the module their resources come from and whether the
        // user counts as administrator. The flag is cleared again once the dialog returns.
        g_hInstance = GetModuleHandleA(nullptr);
        g_isAdministrator = true;
        // The driver runs each registered handler when a dialog with that caption opens, and
        // Answer queues the reply to a message box. Both must be set up before
        // ShowManageDriversDialog, which blocks until the manage dialog closes.
        ModalDriver driver;
        driver.Answer({IDYES});   // the Windows Vista question: Wine reports Windows 7
        std::vector<std::pair<std::string, std::string>> listed;   // type and item of each row
        Snapshot before;
        // The confirmation opens from inside the manage dialog's button press, so this handler
        // runs nested in it. It copies each row's type and item (columns 1 and 2) and takes the
        // before snapshot only then, so the diff covers only what Proceed or Cancel caused.
        driver.OnDialog(registryOnly ? kResetCaption : kRemoveCaption, [&](HWND confirm) {
            HWND view = GetDlgItem(confirm, IDC_CONFIRM_REMOVAL_LIST);
            for (int row = 0; row < RowCount(view); ++row)
                listed.emplace_back(CellText(view, row, 1), CellText(view, row, 2));
            before = Take();
            Press(confirm, proceed ? IDOK : IDCANCEL);
        });
        driver.OnDialog(kManageCaption, [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_MANAGE_DRIVERS_LIST);
            // Rows 0 and 5 follow g_dialogModels, where MODEL_TELLER_SCAN is first and MODEL_EPSON
            // sixth. IDCANCEL afterwards closes the manage dialog so ShowManageDriversDialog
            // returns.
            ClickCheckBox(list, 0);   // Teller Scan
            ClickCheckBox(list, 5);   // Epson
            Press(dialog, registryOnly ? IDC_MANAGE_DRIVERS_RESET : IDC_MANAGE_DRIVERS_ANNIHILATE);
            Press(dialog, IDCANCEL);
        });
        ShowManageDriversDialog();
        const Snapshot after = Take();
        g_isAdministrator = false;

        // An empty listing would mean the confirmation never showed, and the later checks would
        // pass without testing anything.
        ASSERT_FALSE(listed.empty());
        std::string clipboard;
        std::set<std::string> expectedGone;
        std::set<std::string> listedFiles;
        // Rebuilds, in row order, the expected clipboard text and the snapshot entries Proceed
        // should remove. A file removes its own entry; a key removes its entry and every entry
        // continuing with a backslash, so Services\\TS220 takes TS220\\Enum but not TS220X.
        for (const auto& item : listed) {
            if (item.first == "File") {
                clipboard += "(file) " + item.second + "\n";
                listedFiles.insert(item.second);
                expectedGone.insert(FileEntry(item.second));
                continue;
            }
            // Every row that is not a file must carry the dialog's registry type text exactly as
            // compared here.
            EXPECT_EQ("Regsitry", item.first);
            clipboard += "(registry HKLM\\" + item.second + "\n";
            const std::string name = KeyEntry(item.second);
            for (const auto& entry : before) {
                if (entry.first == name || entry.first.compare(0, name.size() + 1, name + "\\") == 0)
                    expectedGone.insert(entry.first);
            }
        }
        // The clipboard must hold the same lines as the list, with CRLF line ends.
        EXPECT_EQ(WithCrLf(clipboard), ClipboardText()) << "the list as shown is on the clipboard";
        // A reset must list no file, while an annihilation must list exactly the planted target
        // files.
        if (registryOnly)
            EXPECT_TRUE(listedFiles.empty()) << "a reset lists registry keys only";
        else
            EXPECT_EQ(std::set<std::string>(targetFiles.begin(), targetFiles.end()), listedFiles);

        const SnapshotDiff diff = CompareSnapshots(before, after);
        // After Proceed the removed entries must equal the expected set exactly; after Cancel
        // nothing may be removed.
        if (proceed)
            EXPECT_EQ(expectedGone, std::set<std::string>(diff.removed.begin(), diff.removed.end()));
        else
            EXPECT_TRUE(diff.removed.empty()) << diff.removed.size() << " removed, first " << diff.removed.front();
        // In every case nothing may be added or changed, including the security descriptors and
        // attributes of decoys.
        EXPECT_TRUE(diff.added.empty()) << diff.added.size() << " added, first " << diff.added.front();
        EXPECT_TRUE(diff.changed.empty()) << diff.changed.size() << " changed, first " << diff.changed.front();
        // Besides the Vista question, only one more box may appear, after Proceed, and no box may
        // carry the delete error caption.
        for (const BoxRecord& box : driver.boxes())
            EXPECT_NE("Delete Error", box.caption) << box.text;
        EXPECT_EQ(proceed ? 2u : 1u, driver.boxes().size()) << "the question, and the reboot warning after Proceed";
    }

    RegistryFixture registry;
    InfStoreFixture files;
    std::vector<std::string> targetFiles;
};

TEST_F(SafetyTest, RemovalDeletesExactlyTheConfirmedItemsAndTheirSubtrees)
{
    Plant();
    // Both models go into one list, with the second call prepending onto the first's result, and
    // files are included because registryOnly is false.
    RemovalList list = ModelCollectRemovals(MODEL_TELLER_SCAN, false, DRIVER_ALL_GENERATIONS, nullptr);
    list = ModelCollectRemovals(MODEL_EPSON, false, DRIVER_ALL_GENERATIONS, list);

    // What the user confirms: the list as the dialog shows it.
    std::set<std::string> confirmedKeys;
    // Splits the list by kind, the way the dialog shows it.
    std::set<std::string> confirmedFiles;
    for (RemovalItem* item = list; item; item = item->next)
        (item->kind == REMOVAL_FILE ? confirmedFiles : confirmedKeys).insert(item->text);
    for (const std::string& file : targetFiles)
        EXPECT_EQ(1u, confirmedFiles.count(file)) << file << " is a target";
    EXPECT_EQ(targetFiles.size(), confirmedFiles.size());
    // Listed texts start with "System". The device key is listed even though nobody can open it.
    EXPECT_EQ(1u, confirmedKeys.count("System\\" + std::string(kSet) + "\\Services\\TS220"));
    EXPECT_EQ(1u, confirmedKeys.count("System\\" + std::string(kSet) + "\\Enum\\usb\\Vid_08b1&Pid_0008"));
    EXPECT_EQ(1u, confirmedKeys.count(std::string(kReinstall) + "\\9981"));

    const Snapshot before = Take();
    // The second delete runs over items already gone, and the diff must still match exactly, so a
    // repeated delete must touch nothing else.
    DeleteRemovalList(list);
    DeleteRemovalList(list);
    const Snapshot after = Take();
    FreeRemovalList(list);

    // Every entry of a confirmed key's subtree, and every confirmed file.
    std::set<std::string> expectedGone;
    // Same subtree rule as in RunThroughTheDialog: a confirmed key takes its own entry and any
    // entry continuing with a backslash.
    for (const auto& entry : before) {
        for (const std::string& key : confirmedKeys) {
            const std::string name = KeyEntry(key);
            if (entry.first == name || entry.first.compare(0, name.size() + 1, name + "\\") == 0)
                expectedGone.insert(entry.first);
        }
    }
    for (const std::string& file : confirmedFiles)
        expectedGone.insert(FileEntry(file));

    const SnapshotDiff diff = CompareSnapshots(before, after);
    EXPECT_EQ(expectedGone, std::set<std::string>(diff.removed.begin(), diff.removed.end()));
    EXPECT_TRUE(diff.added.empty()) << diff.added.size() << " added, first " << diff.added.front();
    EXPECT_TRUE(diff.changed.empty()) << diff.changed.size() << " changed, first " << diff.changed.front();
    // Each confirmed item accounts for one removed entry. The planted children of targets are
    // TS220\\Enum, the interface key's # subkey, 7&2 under the scanner device and 5&1 under the
    // key denied to everyone.
    EXPECT_EQ(expectedGone.size(), confirmedKeys.size() + confirmedFiles.size() + 3)
        << "the three readable subkeys of targets went with them";
}

// Each pair of flags runs the whole dialog path on fresh fixtures: Annihilate or Reset, then
// Proceed or Cancel.
TEST_F(SafetyTest, AnnihilateDeletesExactlyTheListedItems) { RunThroughTheDialog(false, true); }
TEST_F(SafetyTest, ResetDeletesExactlyTheListedKeys) { RunThroughTheDialog(true, true); }
TEST_F(SafetyTest, AnnihilateCancelledChangesNothing) { RunThroughTheDialog(false, false); }
TEST_F(SafetyTest, ResetCancelledChangesNothing) { RunThroughTheDialog(true, false); }

} // namespace
