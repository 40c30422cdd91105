// Registry collectors over numbered control sets of the test's own and CurrentControlSet
// (Wine has no ControlSet001): which keys each collector reports, under which names, how
// often, and which keys it must leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control_sets.h"
#include "driver_fixtures.h"

namespace {

// Tests the registry collectors of control_sets.h. Each collector reports matching keys as
// REMOVAL_REGISTRY_KEY items named "System\\<set>\\...", except reinstall entries, which keep
// their kReinstall path. ControlSetsTest creates two numbered control sets through
// ControlSetFixture, and each test writes keys under them. Sorted checks every item's kind and
// model id, frees the list and sorts the texts, so results do not depend on the order the registry
// enumerates keys in. Each collector takes a list to extend and returns its new head, so calls
// chain; the final list is freed once with FreeRemovalList.
const char kReinstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reinstall";

std::vector<std::string> Sorted(RemovalList list, int modelId)
{
    std::vector<std::string> texts;
    for (RemovalItem* item = list; item; item = item->next) {
        EXPECT_EQ(static_cast<DWORD>(REMOVAL_REGISTRY_KEY), item->kind) << item->text;
        EXPECT_EQ(modelId, item->modelId) << item->text;
        texts.push_back(item->text);
    }
    // The list is freed here, so callers must not use it after this call.
    FreeRemovalList(list);
    // Sorting makes expected vectors independent of enumeration order.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The fixtures are members, so every test gets fresh control sets that go away after it.
class ControlSetsTest : public ::testing::Test {
protected:
    RegistryFixture registry;
    // Members are built in declaration order, so registry exists before set1 and set2 and is
    // destroyed after them.
    ControlSetFixture set1{registry, "ControlSet971"};
    ControlSetFixture set2{registry, "ControlSet972"};
};

TEST_F(ControlSetsTest, ServiceKeyIsFoundOnceUnderEveryControlSetName)
{
    registry.CreateKey(set1.Key("Services\\TS220"));
    // A subkey under the service key does not add a second entry for ControlSet972.
    registry.CreateKey(set2.Key("Services\\TS220\\Enum"));
    registry.CreateKey(set1.Key("Services\\TS220X"));                 // decoy
    // CreateOwned takes a path from SYSTEM itself; this key must be reported under the
    // CurrentControlSet name.
    registry.CreateOwned("SYSTEM\\CurrentControlSet\\Services\\TS220");
    // Not control sets: the name test is case-sensitive and anchored.
    registry.CreateOwned("SYSTEM\\controlset973\\Services\\TS220");
    registry.CreateOwned("SYSTEM\\OldControlSet974\\Services\\TS220");

    // Exactly three names: one per numbered set and one for CurrentControlSet, none for the decoy
    // or the lower-case and prefixed set names.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\Services\\TS220",
                                        "System\\ControlSet972\\Services\\TS220",
                                        "System\\CurrentControlSet\\Services\\TS220"}),
              Sorted(CollectServiceKeys(nullptr, 1, "TS220"), 1));
    // A longer service name must not match TS220 by prefix, nor TS220 match it.
    EXPECT_TRUE(Sorted(CollectServiceKeys(nullptr, 1, "TS220Loader"), 1).empty());
    EXPECT_TRUE(Sorted(CollectServiceKeys(nullptr, 1, ""), 1).empty()) << "never the Services key";
}

TEST_F(ControlSetsTest, EnumKeysMatchTheDevicePrefixWithoutCase)
{
    registry.CreateKey(set1.Key("Enum\\USB\\Vid_08b1&Pid_0008\\5&1234"));
    registry.CreateKey(set1.Key("Enum\\USB\\VID_08B1&PID_0013"));
    registry.CreateKey(set1.Key("Enum\\USB\\Vid_04b8&Pid_0005"));     // a printer of another maker
    // A key shorter than the prefix does not match.
    registry.CreateKey(set1.Key("Enum\\USB\\Vid_08b"));
    registry.CreateKey(set1.Key("Enum\\HID\\Vid_08b1&Pid_0008"));    // another enumerator
    // A name that would not fit the 255-character path is left out rather than cut.
    registry.CreateKey(set1.Key("Enum\\USB\\vid_08b1" + std::string(222, 'z')));

    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\Enum\\usb\\VID_08B1&PID_0013",
                                        "System\\ControlSet971\\Enum\\usb\\Vid_08b1&Pid_0008"}),
              Sorted(CollectEnumKeys(nullptr, 1, "usb", "vid_08b1"), 1));
    // With "hid" only that enumerator is searched, so the USB keys do not appear.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\Enum\\hid\\Vid_08b1&Pid_0008"}),
              Sorted(CollectEnumKeys(nullptr, 1, "hid", "vid_08b1"), 1));
}

TEST_F(ControlSetsTest, ClassKeysMatchTheLoweredMatchingDeviceId)
{
    const std::string modems = "Control\\Class\\{4d36e96d-e325-11ce-bfc1-08002be10318}\\";
    const std::string images = "Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\";
    // The value holds vid_08b1 after "usb\\", so the match is not anchored at the start of the
    // value.
    registry.SetString(set1.Key(images + "0000"), "MatchingDeviceId", "usb\\vid_08b1&pid_0008");
    // Another vendor id: no match.
    registry.SetString(set1.Key(images + "0001"), "MatchingDeviceId", "USB\\VID_04B8&PID_0005");
    // A class key without MatchingDeviceId is skipped.
    registry.CreateKey(set1.Key(images + "0002"));
    registry.SetBytes(set1.Key(images + "0003"), "MatchingDeviceId", "usb\\vid_08b1&pid_0009",
                      REG_BINARY);                                         // not a string
    // 255 bytes without a NUL still take part, and end where they end.
    registry.SetBytes(set1.Key(images + "0004"), "MatchingDeviceId",
                      std::string(247, 'x') + "VID_08B1", REG_SZ);
    // 248 + 8 = 256 bytes, one more than the 255 accepted, so this key is left out though it ends
    // in VID_08B1.
    registry.SetBytes(set1.Key(images + "0005"), "MatchingDeviceId",
                      std::string(248, 'x') + "VID_08B1", REG_SZ);        // 256 bytes: too long
    // SetString adds the NUL, and the text stops one character short of VID_08B1.
    registry.SetString(set1.Key(images + "0006"), "MatchingDeviceId", std::string(247, 'x') + "VID_08B");
    registry.SetString(set2.Key(modems + "0000"), "MatchingDeviceId", "DST_SpA_TS300/350/400ES_1");

    // Key 0004's 247 + 8 = 255 bytes without a NUL are read whole and still match.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\" + images + "0000",
                                        "System\\ControlSet971\\" + images + "0004"}),
              Sorted(CollectClassKeys(nullptr, 1, "vid_08b1"), 1));
    // The upper-case pattern finds the mixed-case value in the other set's modem class, so case is
    // ignored on both sides and every class is searched.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet972\\" + modems + "0000"}),
              Sorted(CollectClassKeys(nullptr, 1, "DST_SPA_TS300/350/400ES_1"), 1));
}

TEST_F(ControlSetsTest, InterfaceClassContributesItsFirstMatchingKeyOnly)
{
    const std::string scanners = "Control\\DeviceClasses\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\";
    const std::string usb = "Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\";
    // Two keys of this class in one set both match; only the first, Pid_0008, is expected.
    registry.CreateKey(set1.Key(scanners + "##?#USB#Vid_08b1&Pid_0008#5&1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"));
    registry.CreateKey(set1.Key(scanners + "##?#USB#Vid_08b1&Pid_0013#5&2#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"));
    // A lower-case key name still matches the mixed-case pattern.
    registry.CreateKey(set1.Key(usb + "##?#usb#vid_08b1&pid_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    registry.CreateKey(set2.Key(usb + "##?#USB#Vid_08b1&Pid_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));

    // Key names match without case: Windows 7 and later write "##?#USB#VID_08B1&PID_...".
    const std::vector<std::string> found = Sorted(CollectInterfaceKeys(nullptr, 1, "##?#USB#Vid_08b1"), 1);
    // Three results: one for each class in each control set that has a match.
    ASSERT_EQ(3u, found.size());
    // Sorted order puts ControlSet971 before ControlSet972 and, within it, the {6bdd...} class
    // before {a5dc...}.
    EXPECT_EQ("System\\ControlSet971\\" + scanners
                  + "##?#USB#Vid_08b1&Pid_0008#5&1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
              found[0]);
    EXPECT_EQ("System\\ControlSet971\\" + usb
                  + "##?#usb#vid_08b1&pid_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
              found[1]);
    EXPECT_EQ("System\\ControlSet972\\" + usb
                  + "##?#USB#Vid_08b1&Pid_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
              found[2]);
}

TEST_F(ControlSetsTest, DirectInputGivesTheFirstMatchPerControlSet)
{
    const std::string directInput = "Control\\MediaProperties\\PrivateProperties\\DirectInput\\";
    // Both set1 keys match; only the first is reported.
    registry.CreateKey(set1.Key(directInput + "VID_1431&PID_6100"));
    registry.CreateKey(set1.Key(directInput + "VID_1431&PID_6101"));
    // The reported key is the matching one itself, not the Calibration subkey below it.
    registry.CreateKey(set2.Key(directInput + "VID_1431&PID_6100\\Calibration"));
    registry.CreateKey(set2.Key(directInput + "vid_1431&pid_6102"));     // matches, but comes second
    // Vendor 1432 is not 1431: no match.
    registry.CreateKey(set2.Key(directInput + "VID_1432&PID_6100"));

    // Model id 5 is passed through to every item, which Sorted checks.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\" + directInput + "VID_1431&PID_6100",
                                        "System\\ControlSet972\\" + directInput + "VID_1431&PID_6100"}),
              Sorted(CollectDirectInputKeys(nullptr, 5, "VID_1431"), 5));
}

TEST_F(ControlSetsTest, ReinstallKeysMatchTheFirstDeviceInstanceId)
{
    const std::string root = kReinstall;
    registry.CreateOwned(root + "\\9901");
    registry.CreateOwned(root + "\\9902");
    registry.CreateOwned(root + "\\9903");
    registry.CreateOwned(root + "\\9904");
    // Only the first string of the multi-string is compared, and it contains VID_08B1.
    registry.SetMultiString(root + "\\9901", "DeviceInstanceIds", {"USB\\VID_08B1&PID_0008\\5&1", "x"});
    // The matching id is second, so 9902 is not taken.
    registry.SetMultiString(root + "\\9902", "DeviceInstanceIds", {"USB\\VID_04B8&PID_0005\\1", "USB\\VID_08B1&PID_0008"});
    // A plain REG_SZ value is read too, and vid_08b1 in lower case still matches.
    registry.SetString(root + "\\9903", "DeviceInstanceIds", "usb\\vid_08b1&pid_0013\\7");
    // A binary value is skipped even though its bytes match.
    registry.SetBytes(root + "\\9904", "DeviceInstanceIds", "USB\\VID_08B1&PID_0008", REG_BINARY);

    // Reinstall keys are reported under their SOFTWARE path, not under a control set name.
    EXPECT_EQ((std::vector<std::string>{root + "\\9901", root + "\\9903"}),
              Sorted(CollectReinstallKeys(nullptr, 1, "VID_08B1"), 1));
}

// A model named by its own vendor-and-product ids: a key is taken when it matches any of them,
// once even when it matches two, and an interface class gives its first key for each id.
TEST_F(ControlSetsTest, ListsOfIdsMatchAnyOfThemAndTakeEachKeyOnce)
{
    // Null-terminated; the first and third ids differ only in case, so a key matching both shows
    // whether it is reported twice.
    const char* const ids[] = {"Vid_08b1&Pid_0008", "Vid_08b1&Pid_0013", "VID_08B1&PID_0008", nullptr};
    // Null-terminated list of interface key prefixes, one per product.
    const char* const interfaces[] = {"##?#USB#Vid_08b1&Pid_0008", "##?#USB#Vid_08b1&Pid_0013", nullptr};
    const std::string images = "Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\";
    const std::string usb = "Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\";
    registry.CreateKey(set1.Key("Enum\\USB\\VID_08B1&PID_0008"));
    registry.CreateKey(set1.Key("Enum\\USB\\VID_08B1&PID_0013"));
    // PID_00F0 is in no list, so this key and the other 00F0 entries below must never appear.
    registry.CreateKey(set1.Key("Enum\\USB\\VID_08B1&PID_00F0"));
    registry.SetString(set1.Key(images + "0000"), "MatchingDeviceId", "usb\\vid_08b1&pid_0013");
    registry.SetString(set1.Key(images + "0001"), "MatchingDeviceId", "usb\\vid_08b1&pid_00f0");
    // Two keys for the same id in one class: only the first, 5&1, is expected.
    registry.CreateKey(set1.Key(usb + "##?#USB#VID_08B1&PID_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    registry.CreateKey(set1.Key(usb + "##?#USB#VID_08B1&PID_0008#5&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    // Another id in the same class is still reported, so the first key is chosen per id, not per
    // class.
    registry.CreateKey(set1.Key(usb + "##?#USB#VID_08B1&PID_0013#5&3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    registry.CreateKey(set1.Key(usb + "##?#USB#VID_08B1&PID_00F0#5&4#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    const std::string root = kReinstall;
    registry.CreateOwned(root + "\\9905");
    registry.CreateOwned(root + "\\9906");
    registry.SetMultiString(root + "\\9905", "DeviceInstanceIds", {"USB\\VID_08B1&PID_0008\\5&1"});
    // 9906's first id matches none of ids.
    registry.SetMultiString(root + "\\9906", "DeviceInstanceIds", {"USB\\VID_08B1&PID_00F0\\5&4"});

    // VID_08B1&PID_0008 matches ids[0] and ids[2] but appears once.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\Enum\\usb\\VID_08B1&PID_0008",
                                        "System\\ControlSet971\\Enum\\usb\\VID_08B1&PID_0013"}),
              Sorted(CollectEnumKeys(nullptr, 1, "usb", ids), 1));
    // Only 0000 matches; 0001 holds the 00F0 id.
    EXPECT_EQ((std::vector<std::string>{"System\\ControlSet971\\" + images + "0000"}),
              Sorted(CollectClassKeys(nullptr, 1, ids), 1));
    EXPECT_EQ((std::vector<std::string>{
                  "System\\ControlSet971\\" + usb + "##?#USB#VID_08B1&PID_0008#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                  "System\\ControlSet971\\" + usb + "##?#USB#VID_08B1&PID_0013#5&3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"}),
              Sorted(CollectInterfaceKeys(nullptr, 1, interfaces), 1));
    EXPECT_EQ((std::vector<std::string>{root + "\\9905"}), Sorted(CollectReinstallKeys(nullptr, 1, ids), 1));
}

TEST_F(ControlSetsTest, EachCollectorAddsInFrontOfTheListItIsGiven)
{
    registry.CreateKey(set1.Key("Services\\TS220"));
    registry.CreateKey(set1.Key("Services\\TSUSB2"));
    // AddKeyRemoval joins the two parts with a backslash, giving "System\\Other\\Key" with model
    // id 7.
    RemovalList list = AddKeyRemoval(nullptr, 7, "System\\Other", "Key");
    // Each call returns the new head, so the newest key comes first and the old list follows
    // unchanged.
    list = CollectServiceKeys(list, 1, "TS220");
    list = CollectServiceKeys(list, 1, "TSUSB2");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ("System\\ControlSet971\\Services\\TSUSB2", list->text);
    ASSERT_NE(nullptr, list->next);
    EXPECT_EQ("System\\ControlSet971\\Services\\TS220", list->next->text);
    ASSERT_NE(nullptr, list->next->next);
    EXPECT_EQ("System\\Other\\Key", list->next->next->text);
    // The hand-added item stays last, with nothing after it.
    EXPECT_EQ(nullptr, list->next->next->next);
    // Freed once through the head, which reaches every item.
    FreeRemovalList(list);
}

} // namespace
