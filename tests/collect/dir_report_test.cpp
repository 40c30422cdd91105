// The driver-file report over planted files in the INF and driver folders: xmllint accepts it,
// a real parser reads back every planted file's name, size, version and digest (checked against
// Python's own MD5), folders nest, a linked folder is left out, a pattern with no match gives no
// element, and a file over 4 GiB that cannot be read keeps its size and has no digest; the
// versions read from the images agree with the system's version library; under WOW64 the
// native driver folder is the one scanned.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

#include "gather_fixture.h"
#include "native_system.h"
#include "output_file.h"
#include "wellknown_paths.h"
#include "xml_reports.h"

namespace {

std::string WindowsFolder(const char* below)
{
    char path[MAX_PATH];
    GetSystemWindowsDirectoryA(path, MAX_PATH);
    return std::string(path) + "\\" + below;
}

// The driver folder this process sees (under WOW64 the redirected one).
std::string DriversFolder()
{
    char path[MAX_PATH];
    GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path) + "\\drivers";
}

// The driver folder the report scans: the native one, which under WOW64 is reached through
// the Sysnative alias.
std::string ScannedDriversFolder()
{
    char path[MAX_PATH];
    return NativeSystemPath("drivers", path) ? path : DriversFolder();
}

// Files planted in the system's folders for one test, removed again at the end.
class PlantedDriverFiles {
public:
    PlantedDriverFiles()
        : m_inf(WindowsFolder("inf") + "\\ts220supportal.inf"),
          m_probe(ScannedDriversFolder() + "\\supportal probe"),
          m_link(ScannedDriversFolder() + "\\supportal link")
    {
        CreateFolders(m_probe + "\\deeper");
        WriteTextFile(m_inf, "abc");
        WritePatternFile(ScannedDriversFolder() + "\\ts230supportal.sys", 5000, 7);
        CopyFileA((BinaryFolder() + "\\version_probe.exe").c_str(), (m_probe + "\\version_probe.exe").c_str(), FALSE);
        WriteTextFile(m_probe + "\\caf\xe9 \x80.sys", "code page name");
        WriteTextFile(m_probe + "\\deeper\\a&b.dat", "");
        HostResult link = RunHostCommand("ln -s " + ShellQuote(UnixPath(m_probe)) + " " + ShellQuote(UnixPath(m_probe) + "/../supportal link"));
        EXPECT_EQ(0, link.exitCode) << link.output;
    }
    ~PlantedDriverFiles()
    {
        RunHostCommand("rm -f " + ShellQuote(UnixPath(ScannedDriversFolder()) + "/supportal link"));
        DeleteFileA(m_inf.c_str());
        DeleteFileA((ScannedDriversFolder() + "\\ts230supportal.sys").c_str());
        DeleteTree(m_probe);
    }
    const std::string& probe() const { return m_probe; }

private:
    std::string m_inf;
    std::string m_probe;
    std::string m_link;
};

} // namespace

TEST(DirReportTest, ListsThePlantedDriverFilesWithSizesVersionsAndDigests)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "a planted name is spelt in Windows-1252";
    GatherEnvironment environment;
    PlantedDriverFiles planted;
    ASSERT_FALSE(FileExists(ScannedDriversFolder() + "\\husb2.sys"));

    // Over 4 GiB and held open without sharing: its size is known, its digest cannot be.
    const std::string big = planted.probe() + "\\big.bin";
    HANDLE holder = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    LARGE_INTEGER size;
    size.QuadPart = 5LL * 1024 * 1024 * 1024;
    SetFilePointerEx(holder, size, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(holder, "!", 1, &written, nullptr);
    const bool reported = WriteDirReport();
    CloseHandle(holder);
    ASSERT_TRUE(reported);

    const std::string path = PathOf(PATH_DIR_REPORT);
    HostResult checked = RunPython(R"PY(
import hashlib, os, re, subprocess, sys, xml.etree.ElementTree as ET
path, inf, drivers, probe = sys.argv[1:5]
problems = []
lint = subprocess.run(['xmllint', '--noout', path], capture_output=True, text=True)
if lint.returncode:
    problems.append('xmllint: ' + lint.stderr)
text = open(path, newline='').read()
if not text.startswith('<?xml version="1.0" encoding="UTF-8"?>\r\n<dirReport>\r\n<dir name="'):
    problems.append('head: ' + text[:100])
for line in re.findall(r'<file [^\r\n]*', text):
    if not re.fullmatch(r'<file name="[^"]*" size="\d+" attrib="[0-9a-f]{8}" ver="[0-9.]*" md5="([0-9a-f]{32})?"/>', line):
        problems.append('file line: ' + line)
root = ET.parse(path).getroot()
dirs = {d.get('name'): d for d in root.iter('dir')}
def files(pattern):
    d = dirs.get(pattern)
    return {} if d is None else {f.get('name'): f for f in d.findall('file')}
def md5(unix):
    return hashlib.md5(open(unix, 'rb').read()).hexdigest()
def check(pattern, name, unix, size=None, ver='', digest=True):
    f = files(pattern).get(name)
    if f is None:
        problems.append('missing %s in %s' % (name, pattern))
        return
    want = {'size': str(os.path.getsize(unix) if size is None else size), 'ver': ver,
            'md5': md5(unix) if digest else ''}
    got = {k: f.get(k) for k in want}
    if got != want:
        problems.append('%s: %r, expected %r' % (name, got, want))
check(inf + '\\ts220*.*', 'ts220supportal.inf', sys.argv[5])
check(drivers + '\\ts230*.*', 'ts230supportal.sys', sys.argv[6])
check(drivers + '\\*.*', 'ts230supportal.sys', sys.argv[6])
sub = drivers + '\\supportal probe\\*.*'
if sub not in [d.get('name') for d in dirs[drivers + '\\*.*'].findall('dir')]:
    problems.append('probe folder not nested in the drivers element')
check(sub, 'version_probe.exe', probe + '/version_probe.exe', ver='1.2.3.4')
check(sub, 'caf\u00e9 \u20ac.sys', probe + '/caf\u00e9 \u20ac.sys')
big = files(sub).get('big.bin')
if big is None or (big.get('size'), big.get('md5')) != (str(5 * 2**30 + 1), ''):
    problems.append('big.bin: %r' % (None if big is None else big.attrib))
check(drivers + '\\supportal probe\\deeper\\*.*', 'a&b.dat', probe + '/deeper/a&b.dat')
for name in dirs:
    if 'supportal link' in name or name.endswith('husb2.sys') or name.endswith('\\.\\*.*') or name.endswith('\\..\\*.*'):
        problems.append('unexpected element ' + name)
print('\n'.join(problems) if problems else 'checked')
)PY", {UnixPath(path), WindowsFolder("inf"), ScannedDriversFolder(), UnixPath(planted.probe()),
     UnixPath(WindowsFolder("inf") + "\\ts220supportal.inf"), UnixPath(ScannedDriversFolder() + "\\ts230supportal.sys")});
    ASSERT_TRUE(checked.finished);
    EXPECT_EQ("checked\n", checked.output);
}

// Under WOW64 the driver folder scanned is the native one (the Sysnative alias), not the
// SysWOW64\drivers a 32-bit program sees as System32\drivers.
TEST(DirReportTest, DriverFolderUnderWow64IsTheNativeOne)
{
    GatherEnvironment environment;
    TempFolder native("native system");
    CreateFolders(native / "drivers");
    WriteTextFile(native / "drivers\\ts230native.sys", "native");
    WritePatternFile(DriversFolder() + "\\ts230supportal.sys", 100, 3);
    environment.facts().wow64 = true;
    environment.facts().nativeSystemFolder = native.path();
    const bool reported = WriteDirReport();
    DeleteFileA((DriversFolder() + "\\ts230supportal.sys").c_str());
    ASSERT_TRUE(reported);

    HostResult checked = RunPython(R"PY(
import sys, xml.etree.ElementTree as ET
path, native, drivers = sys.argv[1:4]
dirs = {d.get('name'): d for d in ET.parse(path).getroot().iter('dir')}
found = [f.get('name') for f in dirs.get(native + '\\drivers\\ts230*.*', ET.Element('x')).findall('file')]
other = [n for n in dirs if n.lower().startswith(drivers.lower())]
print('found %s; other %s' % (found, other))
)PY", {UnixPath(PathOf(PATH_DIR_REPORT)), native.path(), DriversFolder()});
    ASSERT_TRUE(checked.finished);
    EXPECT_EQ("found ['ts230native.sys']; other []\n", checked.output);
}

namespace {

// The version text of `path` through the system's version library; empty without a resource.
std::string LibraryVersion(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return std::string();
    std::string info(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    char text[64] = "0.0.0.0";
    if (GetFileVersionInfoA(path.c_str(), 0, size, &info[0])
        && VerQueryValueA(&info[0], "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed
        && fixedSize >= sizeof *fixed)
        snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    return text;
}

} // namespace

TEST(DirReportTest, VersionTextsAgreeWithTheVersionLibraryOnEverySystemProgram)
{
    // The report reads versions from the images themselves; the system's version library is
    // the independent reader to agree with, over the system's own 64-bit and 32-bit programs
    // and drivers, both through the report's scan and through GetFileVersionString.
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    size_t withVersion = 0;
    for (const char* pattern : {"\\system32\\*.dll", "\\system32\\*.exe", "\\system32\\drivers\\*.sys",
                                "\\syswow64\\*.dll"}) {
        SCOPED_TRACE(pattern);
        const std::string search = std::string(windows) + pattern;
        const std::string folder = search.substr(0, search.rfind('\\') + 1);
        TempFolder output("versions");
        {
            OutputFile file((output / "scan.xml").c_str());
            if (!ScanDirectory(file, search.c_str(), false))
                continue;
        }
        const std::string scan = ReadTextFile(output / "scan.xml");
        const std::regex line("<file name=\"([^\"&]*)\" size=\"\\d+\" attrib=\"[0-9a-f]{8}\" ver=\"([0-9.]*)\"");
        size_t lines = 0;
        for (std::sregex_iterator it(scan.begin(), scan.end(), line), end; it != end; ++it, ++lines) {
            const std::string path = folder + (*it)[1].str();
            const std::string expected = LibraryVersion(path);
            withVersion += expected.empty() ? 0 : 1;
            EXPECT_EQ(expected, (*it)[2].str()) << path;
            char version[128] = "x";
            EXPECT_EQ(!expected.empty(), GetFileVersionString(path.c_str(), version, sizeof version)) << path;
            EXPECT_EQ(expected, version) << path;
        }
        EXPECT_GT(lines, 0u);
    }
    EXPECT_GT(withVersion, 200u);
}
