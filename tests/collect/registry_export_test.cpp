// Registry dumps: a fixture key holding every value type and the awkward names and data is
// exported, deleted and imported again with Wine's own regedit, and must come back with the same
// names, types and bytes; the dump agrees value by value with regedit's own export; the lines
// take the registry editor's forms; both registry views are merged where asked.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "collection_task.h"
#include "gather_fixture.h"
#include "registry_export.h"
#include "registry_views.h"
#include "run_folder.h"
#include "run_promises.h"
#include "wellknown_paths.h"

namespace {

// The narrow and wide forms must name the same key: the narrow one goes to ExportRegistryKeys, the
// wide one to the registry functions that create, read and delete the fixture.
const char kFixturePath[] = "Software\\Supportal Export Test";
const wchar_t kFixturePathWide[] = L"Software\\Supportal Export Test";

// Builds the string from a pointer and a length, so NULs inside the data are kept as bytes instead
// of ending it.
std::string Bytes(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

// UTF-16 bytes of `text`, with its terminating NUL when `terminated`.
std::string WideBytes(const std::wstring& text, bool terminated = true)
{
    // With two-byte wchar_t, L"xyz" gives (3 + 1) * 2 = 8 bytes when terminated and 6 bytes when
    // not.
    return Bytes(text.c_str(), (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
}

// One value the fixture stores as given: `data` is written raw, so lengths that do not fit the
// type (an odd string, a three-byte dword) reach the registry unchanged.
struct FixtureValue {
    std::wstring key;     // below the fixture key; empty for the fixture key itself
    std::wstring name;    // empty for the default value
    DWORD type;
    std::string data;
};

// Relative key path, with the empty string for the fixture key itself, to value name, to (type,
// bytes); std::map keeps both levels sorted, so two trees compare equal whatever order the
// registry enumerates them in.
typedef std::map<std::wstring, std::map<std::wstring, std::pair<DWORD, std::string>>> RegistryTree;

std::vector<FixtureValue> FixtureValues()
{
    std::string allBytes;
    // All 256 byte values from 0x00 to 0xff, so the hex form of the export is checked for every
    // byte.
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const DWORD ten = 10;
    const unsigned long long qword = 0x0102030405060708ull;
    // Six UTF-16 units outside Latin-1, used in a key name, a value name and string data.
    const std::wstring cyrillic = L"\x041f\x0440\x0438\x0432\x0435\x0442";
    // The default value (empty name) and a value named "@" must stay apart; the 5000-character
    // string and the 300-character name test lengths; the last two entries put values into the
    // subkeys.
    return {
        {L"", L"", REG_SZ, WideBytes(L"default text")},
        {L"", L"@", REG_SZ, WideBytes(L"a value named @")},
        {L"", L"Path", REG_SZ, WideBytes(L"C:\\Temp")},
        {L"", L"back\\slash \"quoted\"", REG_SZ, WideBytes(L"say \"hi\" \\o/ \\\\server\\share\\")},
        {L"", L"CrLf", REG_SZ, WideBytes(L"line1\r\nline2")},
        {L"", L"Tab", REG_SZ, WideBytes(L"a\tb")},
        {L"", L"EmbeddedNul", REG_SZ, WideBytes(std::wstring(L"ab\0cd", 5))},
        {L"", L"NoTerminator", REG_SZ, WideBytes(L"xyz", false)},
        {L"", L"OddLength", REG_SZ, Bytes("a\0b\0c", 5)},
        {L"", L"EmptyString", REG_SZ, std::string()},
        {L"", L"Expand", REG_EXPAND_SZ, WideBytes(L"%SystemRoot%\\x")},
        {L"", L"Multi", REG_MULTI_SZ, WideBytes(std::wstring(L"one\0two\0", 8))},
        {L"", L"EmptyMulti", REG_MULTI_SZ, WideBytes(L"")},
        {L"", L"Binary", REG_BINARY, allBytes},
        {L"", L"EmptyBinary", REG_BINARY, std::string()},
        {L"", L"Ten", REG_DWORD, Bytes(&ten, 4)},
        {L"", L"ThreeByteDword", REG_DWORD, Bytes("\x01\x02\x03", 3)},
        {L"", L"Qword", REG_QWORD, Bytes(&qword, 8)},
        {L"", L"None", REG_NONE, Bytes("\x01\x02", 2)},
        {L"", L"BigEndian", REG_DWORD_BIG_ENDIAN, Bytes("\x00\x00\x00\x0a", 4)},
        {L"", L"ResourceList", REG_RESOURCE_LIST, Bytes("\x01\x00\x00\x00\x05", 5)},
        {L"", L"Custom", 0x12345, Bytes("xyz", 3)},
        {L"", L"Long", REG_SZ, WideBytes(std::wstring(5000, L'x') + L"END")},
        {L"", std::wstring(300, L'n'), REG_SZ, WideBytes(L"three hundred")},
        {L"", L"caf\x00e9 " + cyrillic, REG_SZ, WideBytes(cyrillic + L" caf\x00e9 \x20ac")},
        {L"Sub", L"In sub", REG_SZ, WideBytes(L"sub value")},
        {L"Sub\\Nested", L"Deep", REG_DWORD, Bytes(&ten, 4)},
        {cyrillic, L"", REG_SZ, WideBytes(cyrillic)},
    };
}

// Keys of the fixture, also those without values.
const wchar_t* const kFixtureKeys[] = {
    L"", L"Sub", L"Sub\\Nested", L"Empty", L"\x041f\x0440\x0438\x0432\x0435\x0442",
};

// "" gives the fixture key itself; "Sub\\Nested" gives "Software\\Supportal Export
// Test\\Sub\\Nested".
std::wstring KeyPath(const std::wstring& key)
{
    return key.empty() ? std::wstring(kFixturePathWide) : std::wstring(kFixturePathWide) + L"\\" + key;
}

void DeleteFixture()
{
    // Removes the key with all its subkeys; the result is ignored, so this also runs when no
    // fixture exists.
    SHDeleteKeyW(HKEY_CURRENT_USER, kFixturePathWide);
}

void CreateFixture()
{
    // Clears leftovers of an earlier run first; an extra value would make the trees compared by
    // the tests differ.
    DeleteFixture();
    // Every key is created before any value is set, including "Empty", which gets no value, so the
    // value loop below can open each key for writing.
    for (const wchar_t* key : kFixtureKeys) {
        HKEY created;
        // An ASSERT in this void helper returns from CreateFixture only; the test body still runs
        // and fails its own checks.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(key).c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &created, nullptr));
        RegCloseKey(created);
    }
    for (const FixtureValue& value : FixtureValues()) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(value.key).c_str(), 0, KEY_SET_VALUE, &key));
        // EXPECT rather than ASSERT so one rejected value does not keep the rest from being
        // written; an empty name sets the key's default value.
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, value.name.c_str(), 0, value.type,
                                                reinterpret_cast<const BYTE*>(value.data.data()),
                                                static_cast<DWORD>(value.data.size())));
        RegCloseKey(key);
    }
}

RegistryTree ExpectedTree()
{
    RegistryTree tree;
    // operator[] alone inserts an empty value map, so keys without values, such as "Empty", are
    // counted too: five keys in all.
    for (const wchar_t* key : kFixtureKeys)
        tree[key];
    for (const FixtureValue& value : FixtureValues())
        tree[value.key][value.name] = {value.type, value.data};
    return tree;
}

// Everything below `path`, read with the wide functions.
void ReadTree(HKEY parent, const std::wstring& path, const std::wstring& relative, RegistryTree& tree)
{
    HKEY key;
    // When the key cannot be opened the tree is left as it was, so reading a deleted fixture gives
    // an empty tree.
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // The entry is made before enumerating, so a key without values still appears, as ExpectedTree
    // lists it.
    auto& values = tree[relative];
    // Enumerates by index until any call fails; the 65536-byte buffer holds the longest fixture
    // value, 5003 characters plus the terminator, which is 10008 bytes.
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        std::string data(65536, '\0');
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size)
            != ERROR_SUCCESS)
            break;
        // Keeps only the bytes the call reported, so the unused tail of the buffer never enters a
        // comparison.
        data.resize(size);
        // The name is built from its reported length, so it does not depend on the NUL after it.
        values[std::wstring(name, nameLength)] = {type, data};
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring child(name, nameLength);
        // The child is opened relative to this key's handle, and its relative path grows one level
        // at a time: "Sub", then "Sub\\Nested".
        ReadTree(key, child, relative.empty() ? child : relative + L"\\" + child, tree);
    }
    // Closed only after the recursion, since each child was opened through this handle.
    RegCloseKey(key);
}

// A readable listing for failure messages: names are cut to 40 bytes of UTF-8 with "...", and data
// to the Hex of its first 48 bytes plus the total size, so equal listings need not mean equal
// trees.
std::string Describe(const RegistryTree& tree)
{
    std::string text;
    for (const auto& key : tree) {
        text += "[" + Utf8(key.first) + "]\n";
        for (const auto& value : key.second) {
            const std::string name = Utf8(value.first);
            text += "  " + (name.size() > 40 ? name.substr(0, 40) + "..." : name) + " type "
                + std::to_string(value.second.first) + " " + Hex(value.second.second.substr(0, 48))
                + (value.second.second.size() > 48 ? "... (" + std::to_string(value.second.second.size()) + " bytes)" : "")
                + "\n";
        }
    }
    return text;
}

std::wstring ReadUtf16File(const std::string& path)
{
    const std::string bytes = ReadTextFile(path);
    // Fewer than two bytes, or an odd count, cannot be a byte order mark followed by whole UTF-16
    // units; the result is then empty.
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::wstring();
    // Skips the two-byte byte order mark: a 10-byte file gives (10 - 2) / 2 = 4 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

class RegistryExportTest : public ::testing::Test {
protected:
    // Each test starts from a newly written fixture and removes it afterwards; the random test's
    // key is a different one and is deleted by that test itself.
    void SetUp() override { CreateFixture(); }
    void TearDown() override { DeleteFixture(); }

    // Exports `paths` below HKEY_CURRENT_USER into the work folder's `name`; the dump's path.
    std::string Export(const char* name, std::vector<const char*> paths)
    {
        // ExportRegistryKeys takes a list ended by a null pointer; `paths` is a copy, so the
        // caller's braced list stays unchanged.
        paths.push_back(nullptr);
        EXPECT_TRUE(ExportRegistryKeys(HKEY_CURRENT_USER, name, paths.data()));
        return RunFilePath(name);
    }

    GatherEnvironment environment;
};

} // namespace

TEST_F(RegistryExportTest, RegeditImportsTheDumpWithEveryNameTypeAndByte)
{
    // What the registry functions show of the fixture is the oracle: Wine's own reading adds a
    // terminator to a string stored without one, on either side of the round trip alike.
    RegistryTree before;
    ReadTree(HKEY_CURRENT_USER, kFixturePathWide, L"", before);
    // Five keys, "Empty" among them, prove that the fixture was fully created before its dump is
    // trusted.
    ASSERT_EQ(ExpectedTree().size(), before.size());
    const std::string dump = Export("roundtrip.reg", {kFixturePath});
    // With the fixture gone, everything read afterwards must come from the import, so any value
    // missing from the dump shows up as missing.
    DeleteFixture();
    // The host shell expands $SUPPORTAL_WINE; regedit's /s imports the file without asking.
    HostResult import = RunHostCommand("\"$SUPPORTAL_WINE\" regedit /s " + ShellQuote(dump));
    ASSERT_TRUE(import.finished);
    EXPECT_EQ(0, import.exitCode) << import.output;

    RegistryTree after;
    ReadTree(HKEY_CURRENT_USER, kFixturePathWide, L"", after);
    // Wine's regedit garbles a string of odd length given in hex (the dump holds its five bytes):
    // only its type is compared.
    auto& odd = after[L""][L"OddLength"];
    // If the import dropped the value, operator[] has just inserted it with type 0, so this check
    // fails instead of reading a missing entry.
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), odd.first);
    // Copying the bytes from `before` leaves this one value's data out of the comparison, while
    // its type was checked above.
    odd.second = before[L""][L"OddLength"].second;
    // The listing gives a readable difference; the exact comparison after it catches what the
    // listing cuts off.
    EXPECT_EQ(Describe(before), Describe(after));
    EXPECT_TRUE(before == after);
}

TEST_F(RegistryExportTest, DumpAgreesWithRegeditsOwnExportValueByValue)
{
    const std::string ours = Export("ours.reg", {kFixturePath});
    // regedit writes its own export next to ours, into the work folder.
    const std::string theirs = RunFilePath("theirs.reg");
    HostResult exported = RunHostCommand("\"$SUPPORTAL_WINE\" regedit /e " + ShellQuote(theirs)
                                         + " 'HKEY_CURRENT_USER\\Software\\Supportal Export Test'");
    ASSERT_TRUE(exported.finished);
    // regedit's exit code is not checked; the file it should have written must exist.
    ASSERT_TRUE(FileExists(theirs)) << exported.output;

    // Both files parsed as the registry editor reads them: folded lines joined, strings
    // unescaped, dword and hex forms turned into bytes. Wine's export is no byte oracle for four
    // of the values (it cuts a string at its first NUL, gives an empty string a terminator,
    // garbles an odd length, and pads a three-byte dword to four), so those are compared by
    // type only.
    const char* program = R"PY(
import sys

def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            i += 1
            c = {'n': '\n', 'r': '\r', '0': '\0'}.get(text[i], text[i])
        out.append(c)
        i += 1
    return ''.join(out)

def quoted_end(text, start):
    i = start
    while text[i] != '"':
        i += 2 if text[i] == '\\' else 1
    return i

def parse(path):
    text = open(path, 'rb').read().decode('utf-16')
    lines, joined = [], ''
    for line in text.split('\r\n'):
        joined += line.lstrip(' ') if joined else line
        if joined.endswith('\\') and not joined.endswith('"'):
            joined = joined[:-1]
            continue
        lines.append(joined)
        joined = ''
    keys, current = {}, None
    for line in lines:
        if line.startswith('['):
            current = keys.setdefault(line[1:-1], {})
            continue
        if not line or line.startswith('Windows Registry'):
            continue
        if line.startswith('@='):
            name, rest = '', line[2:]
        else:
            end = quoted_end(line, 1)
            name, rest = unescape(line[1:end]), line[end + 2:]
        if rest.startswith('"'):
            value = (1, (unescape(rest[1:quoted_end(rest, 1)]) + '\0').encode('utf-16-le'))
        elif rest.startswith('dword:'):
            value = (4, int(rest[6:], 16).to_bytes(4, 'little'))
        else:
            kind, data = rest.split(':', 1)
            number = 3 if kind == 'hex' else int(kind[4:-1], 16)
            value = (number, bytes(int(b, 16) for b in data.split(',') if b))
        current[name] = value
    return keys

ours, theirs, lossy = parse(sys.argv[1]), parse(sys.argv[2]), set(sys.argv[3:])
problems = []
if sorted(ours) != sorted(theirs):
    problems.append('keys differ: %r / %r' % (sorted(ours), sorted(theirs)))
for key in sorted(set(ours) & set(theirs)):
    a, b = ours[key], theirs[key]
    if sorted(a) != sorted(b):
        problems.append('%s: names differ: %r / %r' % (key, sorted(a), sorted(b)))
    for name in sorted(set(a) & set(b)):
        if a[name][0] != b[name][0] and name not in lossy:
            problems.append('%s: %r: types %r / %r' % (key, name, a[name][0], b[name][0]))
        elif a[name] != b[name] and name not in lossy:
            problems.append('%s: %r: %r / %r' % (key, name, a[name][1][:40], b[name][1][:40]))
print('\n'.join(problems) if problems else 'same')
)PY";
    // UnixPath turns both Windows paths into host paths for Python; the further arguments are the
    // value names that become the script's set `lossy`. The parser joins lines ending in a
    // backslash that is not after a closing quote, adds a terminator to quoted strings and takes
    // them as type 1, dword as type 4, hex as type 3 and hex(n) as type n.
    HostResult compared = RunPython(program, {UnixPath(ours), UnixPath(theirs), "EmbeddedNul", "OddLength",
                                              "EmptyString", "ThreeByteDword"});
    ASSERT_TRUE(compared.finished);
    // The script prints "same" only when it found no difference, and print adds the newline.
    EXPECT_EQ("same\n", compared.output);
}

TEST_F(RegistryExportTest, LinesTakeTheRegistryEditorsForms)
{
    // Asks for a subkey, a key that does not exist, a path written with forward slashes, and then
    // the fixture key, in that order.
    const std::string dump = Export("forms.reg", {"Software\\Supportal Export Test\\Empty", "Software\\No Such Key",
                                                  "Software/Supportal Export Test/Sub", kFixturePath});
    const std::string raw = ReadTextFile(dump);
    ASSERT_GE(raw.size(), 2u);
    // The dump starts with the UTF-16 little-endian byte order mark FF FE.
    EXPECT_EQ("\xff\xfe", raw.substr(0, 2));
    const std::wstring text = ReadUtf16File(dump);
    // Left without its closing bracket so that a subkey's name can follow it.
    const std::wstring root = L"[HKEY_CURRENT_USER\\Software\\Supportal Export Test";

    // The keys appear in the order asked, each followed by a blank line; the missing key adds
    // nothing between "Empty" and "Sub", and the slash path comes out with backslashes.
    const wchar_t* const head = L"Windows Registry Editor Version 5.00\r\n\r\n"
                                L"[HKEY_CURRENT_USER\\Software\\Supportal Export Test\\Empty]\r\n\r\n"
                                L"[HKEY_CURRENT_USER\\Software\\Supportal Export Test\\Sub]\r\n"
                                L"\"In sub\"=\"sub value\"\r\n\r\n"
                                L"[HKEY_CURRENT_USER\\Software\\Supportal Export Test\\Sub\\Nested]\r\n"
                                L"\"Deep\"=dword:0000000a\r\n\r\n"
                                L"[HKEY_CURRENT_USER\\Software\\Supportal Export Test]\r\n";
    // Position 0 means the head is the very start of the text; on failure the first 400 characters
    // are shown.
    EXPECT_EQ(0u, text.find(head)) << Utf8(text.substr(0, 400));

    // Each entry begins and ends with CR LF, so a match is a whole line. Backslashes are doubled
    // and quotes escaped in names and data; 10 becomes dword:0000000a; a three-byte dword falls
    // back to hex(4); the qword lists its little-endian bytes as hex(b); type 0x12345 becomes
    // hex(12345); the long string and the 300-character name stay on one line.
    const std::wstring lines[] = {
        L"\r\n@=\"default text\"\r\n",
        L"\r\n\"@\"=\"a value named @\"\r\n",
        L"\r\n\"Path\"=\"C:\\\\Temp\"\r\n",
        L"\r\n\"back\\\\slash \\\"quoted\\\"\"=\"say \\\"hi\\\" \\\\o/ \\\\\\\\server\\\\share\\\\\"\r\n",
        L"\r\n\"Ten\"=dword:0000000a\r\n",
        L"\r\n\"ThreeByteDword\"=hex(4):01,02,03\r\n",
        L"\r\n\"Qword\"=hex(b):08,07,06,05,04,03,02,01\r\n",
        L"\r\n\"EmptyBinary\"=hex:\r\n",
        L"\r\n\"Custom\"=hex(12345):78,79,7a\r\n",
        L"\r\n\"Long\"=\"" + std::wstring(5000, L'x') + L"END\"\r\n",
        L"\r\n\"" + std::wstring(300, L'n') + L"\"=\"three hundred\"\r\n",
        L"\r\n\"caf\x00e9 \x041f\x0440\x0438\x0432\x0435\x0442\"=\"\x041f\x0440\x0438\x0432\x0435\x0442 caf\x00e9 \x20ac\"\r\n",
        root + L"\\\x041f\x0440\x0438\x0432\x0435\x0442]\r\n@=\"\x041f\x0440\x0438\x0432\x0435\x0442\"\r\n\r\n",
    };
    for (const std::wstring& line : lines) {
        SCOPED_TRACE(Utf8(line.substr(0, 80)));
        EXPECT_NE(std::wstring::npos, text.find(line));
    }
    // The key that does not exist leaves no trace in the dump.
    EXPECT_EQ(std::wstring::npos, text.find(L"No Such Key"));
    // Every line of folded hex data ends at the registry editor's width.
    for (size_t start = 0, end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        // A continuation of folded hex starts with two spaces, while a value line starts with a
        // quote; only continuations are held to 80 characters.
        if (text.compare(start, 1, L"\"") != 0 && text.compare(start, 2, L"  ") == 0) {
            EXPECT_LE(end - start, 80u);
        }
    }
}

TEST_F(RegistryExportTest, StepsOncePerFileAndOncePerKey)
{
    // The fixture's five keys and one key that does not exist, ended by the null pointer
    // ExportRegistryKeys requires.
    const char* paths[] = {kFixturePath, "Software\\No Such Key", nullptr};
    const unsigned steps = CountCollectionSteps([&paths] {
        ExportRegistryKeys(HKEY_CURRENT_USER, "steps.reg", paths);
    });
    // One step for the file and one for each of the fixture's five keys; the missing key adds
    // none.
    EXPECT_EQ(1u + 5u, steps);
}

TEST_F(RegistryExportTest, MachineWideDumpMergesBothRegistryViews)
{
    if (!IsWindows64Bit()) {
        // On 32-bit Windows this program must not be the WOW64 run, or the two checks contradict
        // each other.
        ASSERT_FALSE(RunPromisesWow64()) << "the WOW64 run starts this program on 64-bit Windows, but IsWindows64Bit() says no";
        GTEST_SKIP() << "one registry view on 32-bit Windows: the WOW64 run (the 32-bit build in a 64-bit prefix) "
                        "proves this case";
    }
    const wchar_t uninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    struct Entry { REGSAM view; const wchar_t* key; const wchar_t* name; };
    // "Supportal Both" exists in both views with a different DisplayName in each, so the dump
    // shows which view wins for a shared key.
    const Entry entries[] = {
        {KEY_WOW64_32KEY, L"Supportal Only32", L"only in the 32-bit view"},
        {KEY_WOW64_64KEY, L"Supportal Only64", L"only in the 64-bit view"},
        {KEY_WOW64_32KEY, L"Supportal Both", L"32-bit entry"},
        {KEY_WOW64_64KEY, L"Supportal Both", L"64-bit entry"},
    };
    // Deletes each entry's key in its own view; it runs before the setup, for leftovers, and again
    // right after the export.
    auto cleanUp = [&] {
        for (const Entry& entry : entries) {
            HKEY parent;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall, 0, KEY_ALL_ACCESS | entry.view, &parent) == ERROR_SUCCESS) {
                RegDeleteKeyW(parent, entry.key);
                RegCloseKey(parent);
            }
        }
    };
    cleanUp();
    // The view flag makes each key land in the 32-bit or the 64-bit view of HKEY_LOCAL_MACHINE;
    // this needs write access there.
    for (const Entry& entry : entries) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(uninstall) + L"\\" + entry.key).c_str(),
                                                 0, nullptr, 0, KEY_ALL_ACCESS | entry.view, nullptr, &key, nullptr));
        // The size includes the terminator: (wcslen + 1) * 2 bytes.
        RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.name),
                       static_cast<DWORD>((wcslen(entry.name) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    const char* paths[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", nullptr};
    // The trailing true is the merged export this test is about; what it merged is checked below.
    EXPECT_TRUE(ExportRegistryKeys(HKEY_LOCAL_MACHINE, "installed_programs.reg", paths, true));
    cleanUp();

    const std::wstring text = ReadUtf16File(RunFilePath("installed_programs.reg"));
    const std::wstring prefix = L"[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // Counts every occurrence, restarting one character past each match.
    auto count = [&text](const std::wstring& piece) {
        size_t found = 0;
        for (size_t at = text.find(piece); at != std::wstring::npos; at = text.find(piece, at + 1))
            ++found;
        return found;
    };
    // The Uninstall key's header appears once, though both views hold that key.
    EXPECT_EQ(1u, count(prefix + L"]\r\n"));
    EXPECT_EQ(1u, count(prefix + L"\\Supportal Only32]\r\n\"DisplayName\"=\"only in the 32-bit view\"\r\n"));
    EXPECT_EQ(1u, count(prefix + L"\\Supportal Only64]\r\n\"DisplayName\"=\"only in the 64-bit view\"\r\n"));
    // The shared key appears once, with the 32-bit view's value.
    EXPECT_EQ(1u, count(prefix + L"\\Supportal Both]\r\n\"DisplayName\"=\"32-bit entry\"\r\n"));
    // The 64-bit view's value for the shared key is written nowhere in the dump.
    EXPECT_EQ(0u, count(L"64-bit entry"));
}

TEST(FormatRegistryValueTest, EveryTypeInTheRegistryEditorsForm)
{
    const DWORD ten = 10;
    const DWORD all = 0xffffffffu;
    const unsigned long long qword = 0x0102030405060708ull;
    const std::wstring longName(80, L'n');
    // Empty data gives hex(1): while a lone terminator gives "", so zero bytes and one NUL stay
    // apart. CR LF, a tab, a missing terminator, an odd length and an embedded NUL turn a string
    // into hex(1). Expand strings and lists are always hex(2) and hex(7).
    const struct { std::wstring name; DWORD type; std::string data; std::wstring line; } cases[] = {
        {L"", REG_SZ, WideBytes(L"text"), L"@=\"text\""},
        {L"a\\b\"c", REG_SZ, WideBytes(L"C:\\Temp \"x\""), L"\"a\\\\b\\\"c\"=\"C:\\\\Temp \\\"x\\\"\""},
        {L"Only terminator", REG_SZ, WideBytes(L""), L"\"Only terminator\"=\"\""},
        {L"CrLf", REG_SZ, WideBytes(L"line1\r\nline2"),
         L"\"CrLf\"=hex(1):6c,00,69,00,6e,00,65,00,31,00,0d,00,0a,00,6c,00,69,00,6e,00,65,\\\r\n"
         L"  00,32,00,00,00"},
        {L"Tab", REG_SZ, WideBytes(L"a\tb"), L"\"Tab\"=hex(1):61,00,09,00,62,00,00,00"},
        {L"NoTerminator", REG_SZ, WideBytes(L"xyz", false), L"\"NoTerminator\"=hex(1):78,00,79,00,7a,00"},
        {L"OddLength", REG_SZ, Bytes("a\0b\0c", 5), L"\"OddLength\"=hex(1):61,00,62,00,63"},
        {L"EmbeddedNul", REG_SZ, WideBytes(std::wstring(L"a\0b", 3)), L"\"EmbeddedNul\"=hex(1):61,00,00,00,62,00,00,00"},
        {L"Empty", REG_SZ, std::string(), L"\"Empty\"=hex(1):"},
        {L"Ten", REG_DWORD, Bytes(&ten, 4), L"\"Ten\"=dword:0000000a"},
        {L"All", REG_DWORD, Bytes(&all, 4), L"\"All\"=dword:ffffffff"},
        {L"Short", REG_DWORD, Bytes("\x01\x02\x03", 3), L"\"Short\"=hex(4):01,02,03"},
        {L"Q", REG_QWORD, Bytes(&qword, 8), L"\"Q\"=hex(b):08,07,06,05,04,03,02,01"},
        {L"X", REG_EXPAND_SZ, WideBytes(L"%a%"), L"\"X\"=hex(2):25,00,61,00,25,00,00,00"},
        {L"M", REG_MULTI_SZ, WideBytes(std::wstring(L"a\0b\0", 4)), L"\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        {L"B", REG_BINARY, std::string(), L"\"B\"=hex:"},
        {L"N", REG_NONE, Bytes("\x01\x02", 2), L"\"N\"=hex(0):01,02"},
        {L"C", 0x12345, Bytes("xyz", 3), L"\"C\"=hex(12345):78,79,7a"},
        {longName, REG_BINARY, Bytes("\x00\x01", 2), L"\"" + longName + L"\"=hex:00,\\\r\n  01"},
    };
    // The CrLf case folds after 21 bytes, at 78 characters with the backslash; the 80-character
    // name makes the first line longer than that already, yet one byte still stays on it before
    // the fold.
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        // Starting from "old" checks that FormatRegistryValue replaces the line instead of
        // appending to it.
        std::wstring line = L"old";
        // The name is passed with its length, so it need not end in a NUL; the data are passed as
        // a pointer and a byte count.
        FormatRegistryValue(line, c.name.data(), c.name.size(), c.type,
                            reinterpret_cast<const BYTE*>(c.data.data()), c.data.size());
        // Both sides are compared as UTF-8 so that a failure prints readable text.
        EXPECT_EQ(Utf8(c.line + L"\r\n"), Utf8(line));
    }
}

namespace {

// A key apart from the main fixture, so SetUp and TearDown never touch it; the random test deletes
// it itself.
const wchar_t kRandomPathWide[] = L"Software\\Supportal Random Export";
const char kRandomPath[] = "Software\\Supportal Random Export";

// A small fixed generator, so that a seed gives the same names and values everywhere.
class Random {
public:
    // Spreads the seed before the first step; unsigned arithmetic wraps modulo 2^32, so each seed
    // gives the same sequence on every run.
    explicit Random(unsigned seed) : m_state(seed * 2654435761u + 1) {}
    unsigned Next(unsigned bound)
    {
        m_state = m_state * 1103515245u + 12345u;
        // A linear congruential step; the low 8 bits, which repeat with a short period in such a
        // generator, are dropped before reducing by `bound`, which must not be zero.
        return (m_state >> 8) % bound;
    }

private:
    unsigned m_state;
};

// A name with any unit below 0x20 (CR, LF, tab, 0x01) is one that the dump cannot spell as a key
// or value line.
bool HasControl(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c < 0x20)
            return true;
    }
    return false;
}

// A name of 1 to 12 characters from `pool`, which holds line breaks, a tab and other control
// characters among the awkward ones; never ending in a space.
std::wstring RandomName(Random& random, const std::wstring& pool)
{
    std::wstring name;
    // From 1 to 12 characters.
    const unsigned length = 1 + random.Next(12);
    for (unsigned i = 0; i < length; ++i)
        name += pool[random.Next(static_cast<unsigned>(pool.size()))];
    if (name.back() == L' ')
        name.back() = L'_';
    return name;
}

// Data of `type` that the registry keeps as given: strings of whole UTF-16 units (with control
// characters, NULs and characters beyond Latin-1), lists, numbers and raw bytes.
std::string RandomData(Random& random, DWORD type)
{
    // The NUL is appended with + because a string literal's NUL would end the construction there.
    const std::wstring textPool = std::wstring(L"abc XYZ 019 \\\"=;[]@%\x00e9\x20ac\x041f\r\n\t\x01") + L'\0';
    switch (type) {
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
    case REG_QWORD: {
        // Eight random bytes for a qword and four for both dword types.
        std::string bytes(type == REG_QWORD ? 8 : 4, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random.Next(256));
        return bytes;
    }
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
        std::wstring text;
        // From 0 to 19 characters; the text ends with one terminator, and a list gets one more
        // zero UTF-16 unit, closing it.
        const unsigned length = random.Next(20);
        for (unsigned i = 0; i < length; ++i)
            text += textPool[random.Next(static_cast<unsigned>(textPool.size()))];
        return WideBytes(text) + (type == REG_MULTI_SZ ? std::string(2, '\0') : std::string());
    }
    default: {
        // Any other type gets 0 to 39 random bytes.
        std::string bytes(random.Next(40), '\0');
        for (char& b : bytes)
            b = static_cast<char>(random.Next(256));
        return bytes;
    }
    }
}

// Fills the random fixture for `seed`: a few keys (some below others), each with a few values
// of every type.
void CreateRandomFixture(unsigned seed)
{
    // Each seed starts from an empty key.
    SHDeleteKeyW(HKEY_CURRENT_USER, kRandomPathWide);
    Random random(seed);
    const std::wstring keyPool = L"abcXYZ019 -_.\x00e9\x041f\x0439\r\n\t\x01";
    const std::wstring valuePool = keyPool + L"\\\"=[];@#";
    const DWORD types[] = { REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, REG_QWORD, REG_NONE,
                            REG_DWORD_BIG_ENDIAN, REG_RESOURCE_LIST, 0x4242 };
    // The root comes first; each of the 2 to 5 further keys picks its parent among the keys made
    // so far, so some keys end up nested.
    std::vector<std::wstring> keys = { L"" };
    const unsigned keyCount = 2 + random.Next(4);
    for (unsigned i = 0; i < keyCount; ++i) {
        const std::wstring& parent = keys[random.Next(static_cast<unsigned>(keys.size()))];
        keys.push_back(parent.empty() ? RandomName(random, keyPool) : parent + L"\\" + RandomName(random, keyPool));
    }
    for (const std::wstring& relative : keys) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER,
                                                 (std::wstring(kRandomPathWide) + (relative.empty() ? L"" : L"\\" + relative)).c_str(),
                                                 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // One to six values per key; about one in eight takes the empty name, the default value,
        // and a name drawn twice overwrites the earlier value.
        const unsigned valueCount = 1 + random.Next(6);
        for (unsigned i = 0; i < valueCount; ++i) {
            // sizeof types / sizeof types[0] is 10, so each listed type can be drawn.
            const DWORD type = types[random.Next(sizeof types / sizeof types[0])];
            const std::wstring name = random.Next(8) == 0 ? std::wstring() : RandomName(random, valuePool);
            const std::string data = RandomData(random, type);
            RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
        }
        RegCloseKey(key);
    }
}

} // namespace

// Seeded random keys and values of every type, with control characters (line breaks among
// them) in key and value names: dumped, deleted and imported with Wine's regedit, every key and
// value whose names the format can spell comes back with the same type and bytes, and nothing
// else appears; the others are in the dump only as comments.
TEST_F(RegistryExportTest, RandomNamesAndValuesRoundTripThroughRegedit)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CreateRandomFixture(seed);
        RegistryTree before;
        // The tree read back from the registry, not the generator's choices, is the starting
        // point, so overwritten duplicates do not matter.
        ReadTree(HKEY_CURRENT_USER, kRandomPathWide, L"", before);
        const std::string dump = Export("random.reg", {kRandomPath});
        // The key is deleted before the import, so everything read afterwards came from the dump.
        SHDeleteKeyW(HKEY_CURRENT_USER, kRandomPathWide);
        HostResult import = RunHostCommand("\"$SUPPORTAL_WINE\" regedit /s " + ShellQuote(dump));
        ASSERT_TRUE(import.finished);
        EXPECT_EQ(0, import.exitCode) << import.output;
        RegistryTree after;
        ReadTree(HKEY_CURRENT_USER, kRandomPathWide, L"", after);
        // Removed again so that no imported key is left after the test.
        SHDeleteKeyW(HKEY_CURRENT_USER, kRandomPathWide);

        RegistryTree expected;
        bool commentedOut = false;
        for (const auto& key : before) {
            // A key path holds all its ancestors' names, so a key below a dropped key is dropped
            // too.
            if (HasControl(key.first)) {
                commentedOut = true;
                continue;
            }
            // Made even when every value is dropped, so a key whose values all fall out must still
            // come back, empty.
            auto& values = expected[key.first];
            for (const auto& value : key.second) {
                if (HasControl(value.first))
                    commentedOut = true;
                else
                    values.insert(value);
            }
        }
        EXPECT_EQ(Describe(expected), Describe(after));
        EXPECT_TRUE(expected == after);
        if (commentedOut) {
            // When something was left out, the dump must hold at least one line starting with ';'.
            EXPECT_NE(std::wstring::npos, ReadUtf16File(dump).find(L"\r\n;")) << "the rest is there as comments";
        }
    }
}
