// INF store: the case-folding byte search, the content match over narrow, UTF-16 and PNF files
// and its 64 KiB window, the store search by long name, and the package test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_fixtures.h"
#include "inf_store.h"

namespace {

// Null-terminated pattern list: index 0 is the hardware id and index 1 the model string, and the
// rules below read the found flags by those same indices.
const char* const kPatterns[] = {"VID_08B1&PID_0008", "DST_SpA_TS300/350/400ES_1", nullptr};
// Accepts a file in which either pattern was seen; FirstOnly, below, looks at the hardware id
// alone.
bool FirstOrSecond(const unsigned char* found) { return found[0] || found[1]; }
bool FirstOnly(const unsigned char* found) { return found[0] != 0; }

// Prepended to the UTF-16 cases; adding a const char* to a std::string copies up to the first NUL,
// so only the two mark bytes are added and not the array's terminator.
const char kBom[] = "\xFF\xFE";

// Reduces a removal list to bare file names, keeping only those that begin with oem9 or ts9 as the
// names these tests add do, and sorts them so the list's own order does not affect the
// comparisons.
std::vector<std::string> FixtureNames(RemovalList list)
{
    std::vector<std::string> names;
    for (RemovalItem* item = list; item; item = item->next) {
        // With no backslash rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken
        // as the name.
        const std::string name = item->text.substr(item->text.rfind('\\') + 1);
        if (name.compare(0, 4, "oem9") == 0 || name.compare(0, 3, "ts9") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ContainsBytesNoCase, FoldsLettersOnlyAndNeverReadsPastTheBuffer)
{
    // Lengths are passed explicitly, so embedded NULs are ordinary bytes, and an empty pattern is
    // found in any buffer, as the last case expects.
    struct Case {
        std::string buffer;
        std::string pattern;
        bool found;
    } cases[] = {
        {"abc USB\\Vid_08b1&Pid_0008 xyz", "usb\\VID_08B1&PID_0008", true},
        {"VID_08B1", "VID_08B1", true},                     // buffer exactly the pattern
        {"VID_08B", "VID_08B1", false},                     // shorter than the pattern
        {"", "V", false},
        {std::string("\0\0VID\0x", 7), std::string("vid\0X", 5), true},   // NULs are bytes
        {"[pattern]", "{PATTERN}", false},                  // '[' and '{' differ by 32, no letters
        {"tail VID", "vid", true},                          // at the very end
        {"VIX VID", "VID_", false},
        {"\xC9t\xE9", "\xE9T\xC9", false},                  // only ASCII letters fold
        {"anything", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer + " / " + c.pattern);
        // size() rather than strlen keeps the NULs of the fifth case; the casts are there because
        // the function takes unsigned bytes.
        EXPECT_EQ(c.found, ContainsBytesNoCase(reinterpret_cast<const unsigned char*>(c.buffer.data()),
                                               c.buffer.size(),
                                               reinterpret_cast<const unsigned char*>(c.pattern.data()),
                                               c.pattern.size()));
    }
}

TEST(InfContentMatches, NarrowUtf16AndPnfForms)
{
    InfStoreFixture store;
    // Each case changes one thing: oem943 and oem951 carry another product id, oem947 follows the
    // id with a further digit so it is not a whole id, and oem950 shows the case folding holds for
    // UTF-16 text after a binary header.
    struct Case {
        const char* name;
        std::string bytes;
        bool matches;
    } cases[] = {
        {"oem940.inf", "[Models]\r\n%Dev%=Install,USB\\VID_08B1&PID_0008\r\n", true},
        {"oem941.inf", "[Models]\r\n%Dev%=Install,usb\\vid_08b1&pid_0008\r\n", true},
        {"oem942.inf", "[Strings]\r\nModel=\"DST_SPA_TS300/350/400ES_1\"\r\n", true},
        {"oem943.inf", "[Models]\r\n%Dev%=Install,USB\\VID_08B1&PID_0009\r\n", false},
        // UTF-16 INF with its byte-order mark: the id ends a list item or a line.
        {"oem944.inf", kBom + Utf16("%Dev%=Install,USB\\VID_08B1&PID_0008,USB\\X\r\n"), true},
        {"oem945.inf", kBom + Utf16("%Dev%=Install,USB\\VID_08B1&PID_0008\r\n"), true},
        {"oem946.inf", kBom + Utf16("%Dev%=Install,USB\\VID_08B1&PID_0008\n"), true},
        {"oem947.inf", kBom + Utf16("%Dev%=Install,USB\\VID_08B1&PID_00081,X\r\n"), false},
        // Without the mark only the NUL-terminated form counts.
        {"oem948.inf", Utf16("%Dev%=Install,USB\\VID_08B1&PID_0008,USB\\X\r\n"), false},
        {"oem949.inf", Utf16("USB\\VID_08B1&PID_0008") + std::string(2, '\0') + Utf16("X"), true},
        // A PNF: binary header, then NUL-terminated UTF-16 strings.
        {"oem950.pnf", std::string("\x01\x01\x02\x00\x00\x00\x81\x00", 8) + std::string(40, '\0')
                           + Utf16("usb\\vid_08b1&pid_0008") + std::string(2, '\0') + Utf16("next"),
         true},
        {"oem951.pnf", std::string(64, '\0') + Utf16("usb\\vid_08b1&pid_0018") + std::string(2, '\0'),
         false},
        {"oem952.inf", "VID_08B1&PID_00", false},   // shorter than the pattern
        {"oem953.inf", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Add writes the bytes into the INF folder and returns the full path that
        // InfContentMatches then opens.
        const std::string path = store.Add(c.name, c.bytes);
        EXPECT_EQ(c.matches, InfContentMatches(path.c_str(), kPatterns, FirstOrSecond));
    }
    // A path in the INF folder with no file behind it gives false rather than an error.
    EXPECT_FALSE(InfContentMatches((InfFolder() + "\\oem939.inf").c_str(), kPatterns, FirstOrSecond))
        << "a missing file does not match";
}

TEST(InfContentMatches, OnlyTheFirst64KiBAreExamined)
{
    InfStoreFixture store;
    const std::string pattern = "VID_08B1&PID_0008";
    // The filler plus the 17-byte id ends exactly on the window's last byte, so the whole id lies
    // inside.
    const std::string endsAtLimit = std::string(kInfContentBytes - pattern.size(), 'x') + pattern;
    // With a 64 KiB window of 65536 bytes the id starts at offset 65530: its first 6 bytes fall
    // inside and its last 11 beyond, so it must not be found.
    const std::string crossesLimit = std::string(65530, 'x') + pattern;
    EXPECT_TRUE(InfContentMatches(store.Add("oem955.inf", endsAtLimit).c_str(), kPatterns, FirstOnly));
    EXPECT_FALSE(InfContentMatches(store.Add("oem956.inf", crossesLimit).c_str(), kPatterns, FirstOnly));
}

TEST(InfContentMatches, RuleSeesOneFlagPerPatternAndAtMost32)
{
    InfStoreFixture store;
    std::vector<std::string> texts;
    std::vector<const char*> patterns;
    // 34 patterns, two more than there are flags, with index i holding PATTERN_ followed by 100 +
    // i.
    for (int i = 0; i < 34; ++i)
        texts.push_back("PATTERN_" + std::to_string(100 + i));
    // The pointers are taken only after every push_back, since a reallocation of texts can move
    // the strings and leave earlier c_str pointers dangling.
    for (const std::string& text : texts)
        patterns.push_back(text.c_str());
    patterns.push_back(nullptr);
    // The file holds the patterns at indices 1, 31, 32 and 33.
    const std::string path = store.Add("oem957.inf", "PATTERN_101 PATTERN_131 PATTERN_132 PATTERN_133");

    // Static because the rule is a capture-free lambda passed as a plain function pointer, which
    // reaches only static state; cleared in case the test runs more than once in one process.
    static std::vector<int> seen;
    seen.clear();
    InfContentMatches(path.c_str(), patterns.data(), [](const unsigned char* found) {
        for (int i = 0; i < kMaxContentPatterns; ++i)
            seen.push_back(found[i]);
        return true;
    });
    // Only indices 1 and 31 are set, each to exactly 1; the hits at 32 and 33 lie past the flags
    // the rule is shown.
    std::vector<int> expected(kMaxContentPatterns, 0);
    expected[1] = 1;
    expected[31] = 1;
    EXPECT_EQ(expected, seen);
}

TEST(CollectInfFiles, MatchesLongNamesAndContentAndSkipsFolders)
{
    InfStoreFixture store;
    const std::string hit = "[Models]\r\n%Dev%=Install,USB\\VID_08B1&PID_0008\r\n";
    store.Add("oem960.inf", hit);
    store.Add("oem960.pnf", std::string(16, '\0') + Utf16("USB\\VID_08B1&PID_0008") + std::string(2, '\0'));
    store.Add("oem961.inf", "[Models]\r\n%Printer%=Install,USB\\VID_04B8&PID_0005\r\n");   // decoy
    store.Add("oem962.inf_old", hit);     // found through its 8.3 alias only
    store.Add("oem963.info", hit);
    store.Add("oem964.nf", hit);
    store.AddFolder("oem965.inf");
    store.Add("ts960.inf", hit);

    // nullptr starts a new list and 1 is the model id stamped on each item; by long name only the
    // two oem960 files qualify, the decoy's content fails and the folder is skipped.
    RemovalList list = CollectInfFiles(nullptr, 1, "oem*.?nf", kPatterns, FirstOrSecond);
    EXPECT_EQ((std::vector<std::string>{"oem960.inf", "oem960.pnf"}), FixtureNames(list));
    for (RemovalItem* item = list; item; item = item->next) {
        EXPECT_EQ(static_cast<DWORD>(REMOVAL_FILE), item->kind);
        EXPECT_EQ(1, item->modelId);
        // Each item's text must begin with the INF folder and a backslash, compared
        // case-insensitively over that prefix only.
        EXPECT_EQ(0, _strnicmp(item->text.c_str(), (InfFolder() + "\\").c_str(), InfFolder().size() + 1))
            << item->text;
    }
    FreeRemovalList(list);

    // The same content under a ts name is found once the name pattern allows it.
    list = CollectInfFiles(nullptr, 1, "ts*.?nf", kPatterns, FirstOrSecond);
    EXPECT_EQ((std::vector<std::string>{"ts960.inf"}), FixtureNames(list));
    FreeRemovalList(list);
}

TEST(IsPackageInInfStore, NeedsTheInfAndItsPnfUnlessWindowsKeepsNoPnf)
{
    const char kSetup[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
    const char* const patterns[] = {"VID_7E57&PID_0001", nullptr};
    const std::string inf = "[Models]\r\n%Dev%=Install,USB\\VID_7E57&PID_0001\r\n";
    // A zeroed header followed by the id as NUL-terminated UTF-16, the PNF form InfContentMatches
    // accepts.
    const std::string pnf = std::string(16, '\0') + Utf16("USB\\VID_7E57&PID_0001") + std::string(2, '\0');
    RegistryFixture registry;
    ScopedRegistryValue footprint(registry, kSetup, "MinimizeFootprint");
    InfStoreFixture store;
    {
        footprint.SetDword(0);
        // With MinimizeFootprint at 0 a package needs a matching INF and a matching PNF, which the
        // next three checks build up.
        EXPECT_FALSE(IsPackageInInfStore(1, "oem*", patterns, FirstOnly)) << "empty store";
        store.Add("oem970.pnf", pnf);
        EXPECT_FALSE(IsPackageInInfStore(1, "oem*", patterns, FirstOnly)) << "PNF alone";
        store.Add("oem971.inf", inf);
        EXPECT_TRUE(IsPackageInInfStore(1, "oem*", patterns, FirstOnly)) << "INF and PNF";
        EXPECT_FALSE(IsPackageInInfStore(1, "ts*", patterns, FirstOnly)) << "other base name";
    }
    // Declared in the outer scope so that oem972.inf stays present through every later block.
    InfStoreFixture infOnly;
    infOnly.Add("oem972.inf", inf);
    {
        // Rewriting oem970.pnf without the id leaves two matching INFs and no matching PNF.
        store.Add("oem970.pnf", "no longer a match");
        EXPECT_FALSE(IsPackageInInfStore(1, "oem*", patterns, FirstOnly)) << "INF without PNF";
        footprint.Delete();
        EXPECT_FALSE(IsPackageInInfStore(1, "oem*", patterns, FirstOnly)) << "absent counts as 0";
    }
    {
        footprint.SetDword(1);
        // With 1 the matching INFs are enough on their own.
        EXPECT_TRUE(IsPackageInInfStore(1, "oem*", patterns, FirstOnly)) << "no PNF kept";
    }
}

} // namespace
