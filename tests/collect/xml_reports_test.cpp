// The installed-programs, process and printer reports: each passes xmllint, and what a real XML
// parser reads back equals the text the machine holds (markup characters, Windows code page
// characters, characters XML forbids, values of the wrong type or without a terminator), in
// the element and attribute order, sorting and de-duplication of the reports.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "gather_fixture.h"
#include "standin_program.h"
#include "wellknown_paths.h"
#include "xml_reports.h"
#include "xml_text.h"

namespace {

// The uninstall key below HKEY_LOCAL_MACHINE whose subkeys the application report reads.
const wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Python that reads a report with xml.etree after xmllint has accepted it. `expect` lines are
// "ELEMENT ATTRIBUTE=HEX ..." with UTF-8 hex texts: an element with exactly those attribute
// values must occur once.
const char kCheckReport[] = R"PY(
import subprocess, sys, xml.etree.ElementTree as ET
path, lines = sys.argv[1], sys.argv[2:]
lint = subprocess.run(['xmllint', '--noout', path], capture_output=True, text=True)
if lint.returncode != 0:
    print('xmllint:', lint.stdout, lint.stderr)
root = ET.parse(path).getroot()
for line in lines:
    words = line.split(' ')
    tag, wanted = words[0], dict((w.split('=')[0], bytes.fromhex(w.split('=')[1]).decode('utf-8')) for w in words[1:])
    found = [e for e in root.iter(tag) if all(e.get(k) == v for k, v in wanted.items())]
    if len(found) != 1:
        first = list(wanted.items())[0]
        near = [e.attrib for e in root.iter(tag) if e.get(first[0]) == first[1]]
        print('%d of %s %r; with that %s: %r' % (len(found), tag, wanted, first[0], near))
print('checked')
)PY";

// "ELEMENT name=HEX ..." for kCheckReport.
std::string Expect(const std::string& element, const std::vector<std::pair<std::string, std::wstring>>& attributes)
{
    // Example: Expect("app", {{"version", L"1.0"}}) gives "app version=312e30"; hex keeps spaces
    // and '=' inside a text from breaking the script's split.
    std::string line = element;
    for (const auto& attribute : attributes)
        line += " " + attribute.first + "=" + Hex(Utf8(attribute.second));
    return line;
}

// The script takes the host path first and the expectation lines after it; its output is exactly
// "checked\n" only when xmllint printed nothing and every expectation matched one element.
void CheckReport(const std::string& path, const std::vector<std::string>& expectations)
{
    std::vector<std::string> arguments = {UnixPath(path)};
    arguments.insert(arguments.end(), expectations.begin(), expectations.end());
    HostResult result = RunPython(kCheckReport, arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ("checked\n", result.output);
}

struct UninstallValue {
    const wchar_t* name;
    DWORD type;
    std::string data;
};

// UTF-16 bytes, two per unit: L"2.0" unterminated gives 6 bytes, terminated 8.
std::string Text(const std::wstring& text, bool terminated = true)
{
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + (terminated ? 1 : 0)) * 2);
}

class UninstallFixture {
public:
    // Deletes every key added, also when an ASSERT ends the test early, since the destructor still
    // runs.
    ~UninstallFixture()
    {
        for (const std::wstring& key : m_keys)
            SHDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstall) + L"\\" + key).c_str());
    }
    void Add(const std::wstring& key, const std::vector<UninstallValue>& values)
    {
        // The key is recorded before it is created, so the destructor removes it even when
        // creation fails partway.
        m_keys.push_back(key);
        HKEY created;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstall) + L"\\" + key).c_str(),
                                                 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr));
        // Value writes are unchecked; the report's contents show what arrived.
        for (const UninstallValue& value : values)
            RegSetValueExW(created, value.name, 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                           static_cast<DWORD>(value.data.size()));
        RegCloseKey(created);
    }

private:
    std::vector<std::wstring> m_keys;
};

} // namespace

TEST(XmlEscapeTest, EscapesMarkupDecodesTheCodePageAndReplacesForbiddenCharacters)
{
    // Markup becomes entities; tab, LF and CR become character references; the forbidden 0x07 and
    // 0x1b become &#65533;, while 0x7f stays as &#127;; backslashes pass unchanged.
    const struct { const char* input; const char* expected; } cases[] = {
        {"A&B <x> \"q\" 'a'", "A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos;"},
        {"C:\\Windows", "C:\\Windows"},
        {"tab\tLF\nCR\r", "tab&#9;LF&#10;CR&#13;"},
        {"bell\x07 esc\x1b del\x7f", "bell&#65533; esc&#65533; del&#127;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Starting from "old" checks that XmlEscape replaces the output instead of appending to
        // it.
        std::string output = "old";
        XmlEscape(output, c.input);
        EXPECT_EQ(c.expected, output);
    }
    // The code page cases come after the others, so those still run under any code page.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the code page cases need Windows-1252, not " << GetACP();
    std::string output;
    // Under Windows-1252, 0xe9 becomes &#233; as in Latin-1, but 0x80 becomes &#8364;, 0x93 and
    // 0x94 become &#8220; and &#8221;, 0x99 becomes &#8482; and 0x9f becomes &#376;.
    XmlEscape(output, "caf\xe9 \x80 \x93q\x94 \x99 \x9f");   // 0x80 to 0x9F are not Latin-1
    EXPECT_EQ("caf&#233; &#8364; &#8220;q&#8221; &#8482; &#376;", output);
}

TEST(ApplicationReportTest, ReadsBackAsTheRegistryHoldsItSortedAndWithoutDuplicates)
{
    GatherEnvironment environment;
    UninstallFixture fixture;
    fixture.Add(L"Supportal Markup", {{L"DisplayName", REG_SZ, Text(L"Supportal A&B <x> \"q\" 'a'")},
                                      {L"DisplayVersion", REG_SZ, Text(L"1.0")},
                                      {L"InstallDate", REG_SZ, Text(L"20240102")}});
    // The surrogate pair must come out as one character.
    fixture.Add(L"Supportal Unicode", {{L"DisplayName", REG_SZ, Text(L"Supportal caf\x00e9 \x20ac \x041f \xD83D\xDE00")}});
    // 0x01, 0x1f and the lone surrogate 0xD800 must come out as U+FFFD, while tab, LF and CR are
    // kept.
    fixture.Add(L"Supportal Forbidden", {{L"DisplayName", REG_SZ, Text(L"Supportal bad\x0001\x001f lone\xD800 end\tT\nL\rC")}});
    // A version stored as a dword and an install date stored as binary must both read back as
    // empty attributes.
    fixture.Add(L"Supportal Types", {{L"DisplayName", REG_SZ, Text(L"Supportal wrong types")},
                                     {L"DisplayVersion", REG_DWORD, std::string("1\0\0\0", 4)},
                                     {L"InstallDate", REG_BINARY, std::string("2024")}});
    fixture.Add(L"Supportal Unterminated", {{L"DisplayName", REG_SZ, Text(L"Supportal no terminator", false)},
                                            {L"DisplayVersion", REG_EXPAND_SZ, Text(L"2.0", false)}});
    // The two entries' names differ only in case; the report keeps the one with version "first",
    // and "second" must not appear anywhere.
    fixture.Add(L"Supportal Dup1", {{L"DisplayName", REG_SZ, Text(L"Supportal Foo")},
                                    {L"DisplayVersion", REG_SZ, Text(L"first")}});
    fixture.Add(L"Supportal Dup2", {{L"DisplayName", REG_SZ, Text(L"supportal foo")},
                                    {L"DisplayVersion", REG_SZ, Text(L"second")}});
    // A name of 15 + 300 = 315 characters; the check below requires this entry to be absent from
    // the report.
    fixture.Add(L"Supportal TooLong", {{L"DisplayName", REG_SZ, Text(L"Supportal long " + std::wstring(300, L'x'))},
                                       {L"DisplayVersion", REG_SZ, Text(L"long")}});

    ASSERT_TRUE(WriteApplicationReport());
    const std::string path = PathOf(PATH_APPLICATION_REPORT);
    // Each element must occur exactly once with these attribute values; version is empty where
    // DisplayVersion is missing or has the wrong type.
    CheckReport(path, {
        Expect("app", {{"displayName", L"Supportal A&B <x> \"q\" 'a'"}, {"version", L"1.0"}, {"installDate", L"20240102"}}),
        Expect("app", {{"displayName", L"Supportal caf\x00e9 \x20ac \x041f \xD83D\xDE00"}, {"version", L""}}),
        Expect("app", {{"displayName", L"Supportal bad\xFFFD\xFFFD lone\xFFFD end\tT\nL\rC"}}),
        Expect("app", {{"displayName", L"Supportal wrong types"}, {"version", L""}, {"installDate", L""}}),
        Expect("app", {{"displayName", L"Supportal no terminator"}, {"version", L"2.0"}}),
        Expect("app", {{"displayName", L"Supportal Foo"}, {"version", L"first"}}),
    });

    // The raw text: the head, the attribute order, ASCII only, and the order of the names.
    const std::string text = ReadTextFile(path);
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<applicationReport>\r\n"));
    EXPECT_NE(std::string::npos, text.find("</applicationReport>\r\n"));
    EXPECT_EQ(std::string::npos, text.find("second"));
    EXPECT_EQ(std::string::npos, text.find("Supportal long"));
    // char is signed here, so any byte of 0x80 or more is negative and fails; every character
    // outside printable ASCII must be a character reference.
    for (char c : text)
        EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
    // Each line must be a whole app element with its attributes in the order displayName,
    // installDate, version, and the names must be sorted with ASCII capitals folded to lower case.
    HostResult order = RunPython(R"PY(
import re, sys
names = []
for line in open(sys.argv[1], newline='').read().split('\r\n'):
    m = re.fullmatch(r'<app displayName="([^"]*)" installDate="[^"]*" version="[^"]*"/>', line)
    if m:
        names.append(m.group(1))
    elif line not in ('<?xml version="1.0" encoding="UTF-8"?>', '<applicationReport>', '</applicationReport>', ''):
        print('odd line', line)
key = lambda n: [ord(c.lower()) if 'A' <= c <= 'Z' else ord(c) for c in n]
print('sorted' if names == sorted(names, key=key) else 'unsorted')
)PY", {UnixPath(path)});
    ASSERT_TRUE(order.finished);
    EXPECT_EQ("sorted\n", order.output);
}

TEST(ProcessReportTest, ListsAChildWithItsCodePageNameAndPriority)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the program name is spelt in Windows-1252";
    GatherEnvironment environment;
    // The name is in Windows-1252 bytes, with 0xe9 and 0x80 among them.
    const std::string program = environment.root() + "\\caf\xe9 \x80 probe.exe";
    ASSERT_TRUE(PutStandIn(program));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    std::string commandLine = "\"" + program + "\"";
    // Started suspended, so the child keeps one thread and cannot change while the report is
    // written.
    ASSERT_TRUE(CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &child));
    // The report shows the priority class value: 64 for IDLE_PRIORITY_CLASS, 32 for this process's
    // NORMAL_PRIORITY_CLASS.
    SetPriorityClass(child.hProcess, IDLE_PRIORITY_CLASS);
    // The result is kept and asserted only after cleanup, so the child is ended even when writing
    // fails.
    const bool written = WriteProcessReport();
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 5000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_TRUE(written);

    CheckReport(PathOf(PATH_PROCESS_REPORT), {
        Expect("process", {{"pid", std::to_wstring(child.dwProcessId)}, {"threads", L"1"}, {"priority", L"64"},
                           {"exe", L"caf\x00e9 \x20ac probe.exe"}}),
        Expect("process", {{"pid", std::to_wstring(GetCurrentProcessId())}, {"priority", L"32"},
                           {"exe", L"collect_tests.exe"}}),
    });
    const std::string text = ReadTextFile(PathOf(PATH_PROCESS_REPORT));
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<processReport>\r\n"));
    // In the raw text the attributes come in the order pid, threads, priority, exe, and the
    // non-ASCII characters as decimal references.
    EXPECT_NE(std::string::npos, text.find("<process pid=\"" + std::to_string(child.dwProcessId)
                                           + "\" threads=\"1\" priority=\"64\" exe=\"caf&#233; &#8364; probe.exe\"/>\r\n"));
}

namespace {

const char kPrinterKey[] = "System\\CurrentControlSet\\Control\\Print\\Printers\\Supportal Probe";

void SetPrinterString(HKEY key, const char* name, const char* value)
{
    // The length includes the terminator: strlen + 1.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
}

} // namespace

TEST(PrinterReportTest, WritesEveryPrinterWithItsTextsAttributesAndNumbers)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the printer's comment is spelt in Windows-1252";
    GatherEnvironment environment;
    const std::string path = PathOf(PATH_PRINTER_REPORT);
    // The report must replace this text, as the check that its head starts at position 0 shows.
    WriteTextFile(path, "stale report");

    // A printer the printing system lists from its registry record alone.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPrinterKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    SetPrinterString(key, "Name", "Supportal Probe");
    SetPrinterString(key, "Port", "FILE:");
    SetPrinterString(key, "Printer Driver", "HP.Laser");
    SetPrinterString(key, "Share Name", "Main Printer_1");
    // Code page characters, markup and the forbidden 0x01 in one text.
    SetPrinterString(key, "Description", "caf\xe9 \x80 <&> \x01 end");
    SetPrinterString(key, "Location", "2nd floor");
    // 0x244 is PRINTER_ATTRIBUTE_DEFAULT (0x4), LOCAL (0x40) and DO_COMPLETE_FIRST (0x200); the
    // report lists the names alphabetically, not by bit value.
    const DWORD attributes = 0x244;
    RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes), sizeof attributes);
    const DWORD priority = 7;
    RegSetValueExA(key, "Priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&priority), sizeof priority);
    RegCloseKey(key);
    // The key is deleted before the ASSERT, so it goes even when writing fails.
    const bool written = WritePrinterReport();
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kPrinterKey);
    ASSERT_TRUE(written);

    const std::string text = ReadTextFile(path);
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<printerReport>\r\n"));
    const size_t start = text.find("\t<printerName>Supportal Probe</printerName>\r\n");
    ASSERT_NE(std::string::npos, start) << text;
    const size_t end = text.find("</printer>\r\n", start);
    // Only this printer's block, from its name up to its closing tag, is searched below.
    const std::string printer = text.substr(start, end - start);
    // Element texts escape ':' and '.' too (&#58;, &#46;), while spaces, digits and '_' stay as
    // they are; 0x01 becomes &#65533;.
    const char* const lines[] = {
        "\t<shareName>Main Printer_1</shareName>\r\n\t<portName>FILE&#58;</portName>\r\n"
        "\t<driverName>HP&#46;Laser</driverName>\r\n"
        "\t<comment>caf&#233; &#8364; &#60;&#38;&#62; &#65533; end</comment>\r\n"
        "\t<location>2nd floor</location>\r\n",
        "\t<attributes>DEFAULT, DO_COMPLETE_FIRST, LOCAL</attributes>\r\n\t<priority>7</priority>\r\n",
        "\t<jobs>0</jobs>\r\n\t<averagePPM>0</averagePPM>\r\n",
    };
    for (const char* line : lines)
        EXPECT_NE(std::string::npos, printer.find(line)) << line << "\nin\n" << printer;
    // No expectations: only xmllint and the parse must succeed.
    CheckReport(path, {});
    // The parser turns the references back into characters; the comment is printed as UTF-8 hex
    // for an exact comparison.
    HostResult comment = RunPython(R"PY(
import sys, xml.etree.ElementTree as ET
for p in ET.parse(sys.argv[1]).getroot().iter('printer'):
    if p.findtext('printerName') == 'Supportal Probe':
        print(p.findtext('comment').encode('utf-8').hex())
)PY", {UnixPath(path)});
    ASSERT_TRUE(comment.finished);
    EXPECT_EQ(Hex(Utf8(L"caf\x00e9 \x20ac <&> \xFFFD end")) + "\n", comment.output);
}

namespace {

// A printing system with a connected printer whose server does not answer: listing every
// record hangs, the names come at once, the local printer answers on its own, the connected
// one hangs until the test ends.
HANDLE g_release = nullptr;
// Fields of PRINTER_INFO_2A that FakeGetPrinter leaves zero, such as the server name, show up as
// empty elements in the report.
const char* const kListed[] = { "Front Desk", "\\\\gone-server\\Cheques" };

// Level 4 answers at once with both names; any other level waits for g_release, at most 60 s, and
// then fails as an unreachable server would.
BOOL WINAPI HangingEnum(DWORD, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned)
{
    if (level != 4) {
        WaitForSingleObject(g_release, 60000);
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    // Two records, then their names: 11 + 22 = 33 bytes of text fit in the 64 reserved; a smaller
    // buffer gets the size and ERROR_INSUFFICIENT_BUFFER.
    const DWORD wanted = 2 * sizeof(PRINTER_INFO_4A) + 64;
    *needed = wanted;
    if (size < wanted) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PRINTER_INFO_4A* records = reinterpret_cast<PRINTER_INFO_4A*>(buffer);
    char* text = reinterpret_cast<char*>(buffer + 2 * sizeof(PRINTER_INFO_4A));
    for (int i = 0; i < 2; ++i) {
        // Each record is zeroed, and lstrcpyA returns the copy's address, which becomes the
        // record's name.
        records[i] = PRINTER_INFO_4A();
        records[i].pPrinterName = lstrcpyA(text, kListed[i]);
        text += lstrlenA(kListed[i]) + 1;
    }
    *returned = 2;
    return TRUE;
}

BOOL WINAPI FakeOpenPrinter(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA)
{
    *printer = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(lstrcmpA(name, kListed[0]) == 0 ? 1 : 2));
    return TRUE;
}

BOOL WINAPI FakeGetPrinter(HANDLE printer, DWORD, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    // Only handle 1 answers; the other waits for g_release, at most 60 s, and then fails.
    if (printer != reinterpret_cast<HANDLE>(1)) {
        WaitForSingleObject(g_release, 60000);
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    *needed = sizeof(PRINTER_INFO_2A) + 64;
    if (size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PRINTER_INFO_2A* record = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
    *record = PRINTER_INFO_2A();
    record->pPrinterName = lstrcpyA(reinterpret_cast<char*>(buffer + sizeof(PRINTER_INFO_2A)), kListed[0]);
    // LOCAL and three jobs are what the report must show for the answering printer.
    record->Attributes = PRINTER_ATTRIBUTE_LOCAL;
    record->cJobs = 3;
    return TRUE;
}

BOOL WINAPI FakeClosePrinter(HANDLE)
{
    return TRUE;
}

// The 2000 matches the report's "within 2 seconds" checked below.
const PrinterCalls kHangingPrinters = { HangingEnum, FakeOpenPrinter, FakeGetPrinter, FakeClosePrinter, 2000 };

} // namespace

// The gathering goes on past a printer that does not answer: the report is written after the
// bounded waits, with the printer that answered in full and the one that did not named.
TEST(PrinterReportTest, APrinterThatDoesNotAnswerIsNamedAndTheReportWritten)
{
    GatherEnvironment environment;
    // A manual-reset event, so one SetEvent releases every call waiting in the fakes.
    g_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The fakes are installed only around the report, and the default calls come back right after
    // it.
    SetPrinterCalls(&kHangingPrinters);
    const bool written = WritePrinterReport();
    SetPrinterCalls(nullptr);
    // Set after the report, so any call still waiting in the fakes returns at once instead of
    // after 60 s.
    SetEvent(g_release);
    ASSERT_TRUE(written);

    const std::string text = ReadTextFile(PathOf(PATH_PRINTER_REPORT));
    EXPECT_NE(std::string::npos, text.find("<printer index=\"0\">\r\n\t<serverName></serverName>\r\n"
                                           "\t<printerName>Front Desk</printerName>\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\t<attributes>LOCAL</attributes>\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\t<jobs>3</jobs>\r\n")) << text;
    // The printer that did not answer keeps its index and escaped name, with &#92; for each
    // backslash, and its block holds only the unanswered note.
    EXPECT_NE(std::string::npos,
              text.find("<printer index=\"1\">\r\n\t<printerName>&#92;&#92;gone-server&#92;Cheques</printerName>\r\n"
                        "\t<unanswered>It did not answer within 2 seconds.</unanswered>\r\n</printer>\r\n"))
        << text;
    CheckReport(PathOf(PATH_PRINTER_REPORT), {});
}
