// The removal list: which items get in (checked key paths, files inside the Windows folder),
// the order a list reads in, and the clipboard text built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_fixtures.h"
#include "removal_list.h"

namespace {

// Walks the list from its head through each item's next pointer and copies every text in that
// order, so a check sees the list as it reads. An empty list gives an empty vector, and the list
// stays with the caller to free.
std::vector<std::string> Texts(RemovalList list)
{
    std::vector<std::string> texts;
    for (RemovalItem* item = list; item; item = item->next)
        texts.push_back(item->text);
    return texts;
}

// The cases below append "\\" and "\\.." to this folder and cut its first three characters, so
// they expect a drive-letter path such as C:\Windows.
std::string WindowsFolder()
{
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return windows;
}

TEST(RemovalList, KeyPathsThatCouldDeleteMoreThanWasFoundAreDropped)
{
    const std::string longName(200, 'k');
    struct Case {
        const char* root;
        std::string below;
        bool kept;
    } cases[] = {
        {"System\\ControlSet001\\Services", "TS220", true},
        {"System\\ControlSet001\\Control\\Class", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0003", true},
        {"System\\ControlSet001\\Services", "", false},               // the root itself
        {"System\\ControlSet001\\Enum\\usb", "Vid_08b1\\", false},    // trailing backslash
        {"System\\ControlSet001\\Enum\\usb", "\\Vid_08b1", false},    // leading backslash
        {"System\\ControlSet001\\Control\\Class", "{x}\\\\0001", false},  // empty component
        {"System\\\\Services", "TS220", false},                       // empty root component
        {"System\\ControlSet001\\Enum\\", "Vid_08b1", false},         // root ending in a backslash
        {"System\\ControlSet001\\Enum\\usb", longName, true},         // 230 characters
        {"System\\ControlSet001\\Enum\\usb", longName + std::string(25, 'x'), true},  // 255
        {"System\\ControlSet001\\Enum\\usb", longName + std::string(26, 'x'), false}, // 256: cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " + " + c.below);
        // Starting from an empty list, one call yields either a one-item list or nullptr, and that
        // tells kept from dropped. The id 3 is checked only to be carried into the item.
        RemovalList list = AddKeyRemoval(nullptr, 3, c.root, c.below.c_str());
        if (c.kept) {
            ASSERT_NE(nullptr, list);
            // A kept item joins root and below with exactly one backslash and keeps the case of
            // both.
            EXPECT_EQ(std::string(c.root) + "\\" + c.below, list->text);
            EXPECT_EQ(static_cast<DWORD>(REMOVAL_REGISTRY_KEY), list->kind);
            EXPECT_EQ(3, list->modelId);
        } else {
            EXPECT_EQ(nullptr, list);
        }
        // Dropped cases hand nullptr here too, so FreeRemovalList has to accept an empty list.
        FreeRemovalList(list);
    }
}

TEST(RemovalList, FilesAreKeptOnlyInsideTheWindowsFolderAfterCanonicalisation)
{
    const std::string windows = WindowsFolder();
    const std::string system = SystemFolder();
    struct Case {
        std::string path;
        std::string expected;   // empty: dropped
    } cases[] = {
        {InfFolder() + "\\oem12.inf", InfFolder() + "\\oem12.inf"},
        {system + "\\Drivers\\tsusb2.sys", system + "\\Drivers\\tsusb2.sys"},
        {system + "\\Drivers\\..\\DCSB500.DLL", system + "\\DCSB500.DLL"},
        {InfFolder() + "\\..\\..\\autoexec.bat", ""},
        {windows + "\\..\\" + windows.substr(3) + "x\\evil.dll", ""},   // a sibling folder
        {windows, ""},
        {windows + "\\", ""},
        {"C:\\other\\file.sys", ""},
        {"INF\\oem12.inf", ""},
        {InfFolder() + "/../../x.sys", ""},
        {InfFolder() + "\\oem12.inf:stream", ""},
        {"\\\\server\\share\\windows\\inf\\oem1.inf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The kept text is the canonical form, so Drivers\\..\\DCSB500.DLL comes back as the
        // system folder's DCSB500.DLL. Escapes by "..", forward slashes, stream suffixes, relative
        // and UNC paths, the folder itself and a sibling sharing its name as prefix must all give
        // nullptr.
        RemovalList list = AddFileRemoval(nullptr, 1, c.path.c_str());
        if (c.expected.empty()) {
            EXPECT_EQ(nullptr, list);
        } else {
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(c.expected, list->text);
            EXPECT_EQ(static_cast<DWORD>(REMOVAL_FILE), list->kind);
        }
        FreeRemovalList(list);
    }
}

TEST(RemovalList, ReadsInReverseOrderOfDiscoveryAndVisitsEveryItem)
{
    // Each Add call puts its item at the head, so the three items read back last-added first: the
    // usb key, the service key, then the INF file.
    RemovalList list = nullptr;
    list = AddFileRemoval(list, 1, (InfFolder() + "\\oem1.inf").c_str());
    list = AddKeyRemoval(list, 1, "System\\CurrentControlSet\\Services", "TS220");
    list = AddKeyRemoval(list, 6, "System\\CurrentControlSet\\Enum\\usb", "Vid_04b8&Pid_0202");
    EXPECT_EQ((std::vector<std::string>{"System\\CurrentControlSet\\Enum\\usb\\Vid_04b8&Pid_0202",
                                        "System\\CurrentControlSet\\Services\\TS220",
                                        InfFolder() + "\\oem1.inf"}),
              Texts(list));

    struct Seen {
        std::vector<int> models;
        std::vector<DWORD> kinds;
    } seen;
    // ForEachRemoval hands each item's text, kind and model id to the callback with the context
    // pointer, in list order. The captureless lambda converts to a plain function pointer and
    // reaches the Seen record only through that context.
    ForEachRemoval(list,
                   [](const char*, DWORD kind, int modelId, void* context) {
                       static_cast<Seen*>(context)->models.push_back(modelId);
                       static_cast<Seen*>(context)->kinds.push_back(kind);
                   },
                   &seen);
    EXPECT_EQ((std::vector<int>{6, 1, 1}), seen.models);
    EXPECT_EQ((std::vector<DWORD>{REMOVAL_REGISTRY_KEY, REMOVAL_REGISTRY_KEY, REMOVAL_FILE}), seen.kinds);
    FreeRemovalList(list);
}

TEST(RemovalList, ClipboardTextHasOneLinePerItem)
{
    RemovalList list = nullptr;
    // An empty list gives an empty string, not a lone newline.
    EXPECT_EQ("", RemovalListText(list));
    list = AddFileRemoval(list, 1, (InfFolder() + "\\oem1.inf").c_str());
    list = AddKeyRemoval(list, 1, "System\\ControlSet001\\Services", "TS220");
    // There is one line per item in list order, so the later-added key comes first; each line is
    // prefixed by its kind and ended by "\n".
    EXPECT_EQ("(registry HKLM\\System\\ControlSet001\\Services\\TS220\n(file) " + InfFolder()
                  + "\\oem1.inf\n",
              RemovalListText(list));

    std::string text = "before\n";
    // AppendRemovalLine takes text, kind, model id and an output pointer, the same order as a
    // ForEachRemoval callback. Kind 7 is neither of the two kinds.
    AppendRemovalLine("x", 7, 1, &text);   // an unknown kind adds nothing
    EXPECT_EQ("before\n", text);

    // nullptr is passed as the owner window, and the clipboard is then read back as CF_TEXT.
    ASSERT_TRUE(CopyRemovalListToClipboard(nullptr, list));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* chars = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    // "(no text)" makes a missing or unlockable clipboard show as a mismatch in the assertion
    // below. The memory is unlocked and the clipboard closed before comparing.
    const std::string pasted = chars ? chars : "(no text)";
    if (chars)
        GlobalUnlock(data);
    CloseClipboard();
    // The clipboard copy ends each line with "\r\n" where RemovalListText uses "\n".
    EXPECT_EQ("(registry HKLM\\System\\ControlSet001\\Services\\TS220\r\n(file) " + InfFolder()
                  + "\\oem1.inf\r\n",
              pasted);
    FreeRemovalList(list);
}

} // namespace
