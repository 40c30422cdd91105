// Laying out the client's driver packages for the package operation tests.
#include "package_fixture.h"

#include <shlwapi.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "com_servers.h"
#include "environment.h"
#include "product_registry.h"
#include "standin_program.h"
#include "wellknown_paths.h"

namespace {

// Root of the test COM servers' registry keys under HKLM. The constructor has m_registry own it.
// Each server copy's CLSID, ProgID, counters and failure switch live in a subkey of it (see
// ServerKey).
const char kTestServersKey[] = "SOFTWARE\\Supportal Tests";

// These are the INF ids that LayOut writes a minimal [Version] INF for. They include both Velscan
// generations and the registration tool's own INF.
const DWORD kInfIds[] = {
    PATH_TELLERSCAN_INF, PATH_SB500_INF, PATH_VELSCAN_INF, PATH_VELSCAN_LEGACY_INF,
    PATH_MYVISIONX_INF, PATH_EC6000_INF, PATH_CAPTUREONE_INF, PATH_WINDRVR6_INF,
};

// Converts a wide string, such as a ComServer's CLSID, to the ANSI code page through a 128-byte
// buffer, for use in registry key names and values.
std::string Narrow(const wchar_t* text)
{
    char narrow[128];
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

// Builds the key of one server copy. For example, "rdmtiff.dll" gives SOFTWARE\Supportal
// Tests\ComServer\rdmtiff.dll, where ProvideComServers writes the CLSID and ProgID and the
// counters are read.
std::string ServerKey(const char* dll)
{
    return std::string(kTestServersKey) + "\\ComServer\\" + dll;
}

// A missing key or value yields 0. A server copy that was never registered therefore reads as zero
// registrations rather than as an error.
DWORD ReadCounter(const std::string& path, const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (SHGetValueA(HKEY_LOCAL_MACHINE, path.c_str(), name, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

void DeleteSystemFiles()
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // Walks the list up to its null sentinel. Entries are relative to the system directory, so
    // "..\SysWow64\dcsb500.dll" reaches the sibling folder.
    for (const char* const* name = kSystemFilesTouched; *name; ++name) {
        const std::string path = std::string(system) + "\\" + *name;
        // The attributes are cleared first because DeleteFileA refuses read-only files. A name
        // that is absent just makes both calls fail, which is ignored.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

} // namespace

// The list is null-terminated so that loops stop at the sentinel without a count.
// DeleteSystemFiles removes each entry both before the layout and at teardown.
const char* const kSystemFilesTouched[] = {
    "Drivers\\tsusb2.sys", "Drivers\\ts220firmware.bin", "Drivers\\ts230firmware.bin",
    "Drivers\\ts440firmware.bin", "Drivers\\cx30firmware.bin", "Drivers\\ustp2.sys",
    "Drivers\\windrvr6.sys", "dcsb500.dll", "dcsb500u.dll", "dcsb500w.dll", "dcsb5cal.dll",
    "..\\SysWow64\\dcsb500.dll", "rdmmicr.dll", "rdmtiff.dll", "rdmxutil.dll", "rdmco.dll",
    "rdmso.dll", nullptr,
};

std::string ShortPath(const std::string& path)
{
    // GetShortPathNameA fails for a path that does not exist. That failure is reported as a test
    // failure naming the path, and the result is then the empty string.
    char shortPath[MAX_PATH] = "";
    EXPECT_NE(0u, GetShortPathNameA(path.c_str(), shortPath, MAX_PATH)) << path;
    return shortPath;
}

std::string ShortFolder(const std::string& path)
{
    std::string folder = ShortPath(path);
    // Cuts at the last backslash, so a short path ending in \X.INF gives its folder with no
    // trailing backslash.
    return folder.substr(0, folder.find_last_of('\\'));
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check comes first so that the subtraction cannot wrap when end is longer than text.
    // An empty end always matches.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

ClientPackages::ClientPackages()
{
    // InstallDir is set before anything is laid out because LayOut writes to the well-known paths,
    // which follow the current environment.
    SetProductString("InstallDir", m_install.path());
    ResetEnvironment();
    // Every key the tests or the RDM install may create is owned: the test servers' root, plus
    // each RDM server's CLSID and ProgID class keys.
    m_registry.Own(kTestServersKey);
    for (const ComServer* server = RdmComServers; server->clsid; ++server) {
        m_registry.Own("SOFTWARE\\Classes\\CLSID\\" + Narrow(server->clsid));
        m_registry.Own(std::string("SOFTWARE\\Classes\\") + server->progId);
    }
    // Leftovers from an earlier run are removed before the layout. Any file later found in the
    // system directory was then put there by the operation under test.
    DeleteSystemFiles();
    LayOut();
}

ClientPackages::~ClientPackages()
{
    DeleteProductKey();
    ResetEnvironment();
    DeleteSystemFiles();
    // A stand-in still running (the registration tool outlives its wait) holds its file.
    EXPECT_TRUE(WaitUntil([&] { return DeleteTree(m_install.path()); }, 20000));
}

void ClientPackages::LayOut()
{
    CreateFolders(ExpectedWorkFolder());
    EXPECT_TRUE(PutStandIn(Path(PATH_DPINST_EXE)));
    EXPECT_TRUE(PutStandIn(Path(PATH_WDREG_EXE)));
    for (DWORD id : kInfIds) {
        const std::string inf = Path(id);
        // Each INF may live in its own folder, so its parent is created before the file is
        // written.
        CreateFolders(inf.substr(0, inf.find_last_of('\\')));
        WriteTextFile(inf, "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
    }
    // The two drivers get different contents so tests can match a copy in the system directory to
    // its own source.
    WriteTextFile(Path(PATH_TELLERSCAN_SYS), "teller scan driver");
    WriteTextFile(Path(PATH_EC6000_SYS), "rdm driver");
    // Deletes a registration tool log left from an earlier layout, so log checks see only what
    // this test produced.
    DeleteFileA(Path(PATH_WDREG_LOG).c_str());
}

std::string ClientPackages::Path(DWORD id)
{
    char path[MAX_PATH];
    GetWellKnownPath(id, path, sizeof path);
    return path;
}

std::vector<StandInRun> ClientPackages::Runs(DWORD programId) const
{
    const std::string program = Path(programId);
    const std::vector<std::string> lines = StandInLog(program);
    const std::string shows = ReadTextFile(program + ".show");
    std::vector<StandInRun> runs;
    size_t showStart = 0;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        StandInRun run = {lines[i], lines[i + 1], -2};
        const size_t end = shows.find('\n', showStart);
        if (end != std::string::npos) {
            run.show = atoi(shows.substr(showStart, end - showStart).c_str());
            showStart = end + 1;
        }
        runs.push_back(run);
    }
    return runs;
}

void ClientPackages::ClearRuns()
{
    for (DWORD id : {PATH_DPINST_EXE, PATH_WDREG_EXE}) {
        DeleteFileA((Path(id) + ".log").c_str());
        DeleteFileA((Path(id) + ".show").c_str());
    }
}

void ClientPackages::SetExitCode(DWORD programId, DWORD code)
{
    char text[16];
    // Writes the code as hex text; for example, 0x80000000 is stored as "0x80000000". The cast
    // matches %lx.
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
    WriteTextFile(Path(programId) + ".exitcode", text);
}

void ClientPackages::SetSleep(DWORD programId, DWORD milliseconds)
{
    WriteTextFile(Path(programId) + ".sleep", std::to_string(milliseconds));
}

void ClientPackages::SetBroadcast(DWORD programId)
{
    // The file is empty; only its existence carries the setting.
    WriteTextFile(Path(programId) + ".broadcast", "");
}

void ClientPackages::ProvideComServers()
{
    const std::string folder = Path(PATH_RDM_DRIVERS_DIR);
    CreateFolders(folder);
    for (const ComServer* server = RdmComServers; server->clsid; ++server) {
        // Each RDM server name gets a copy of the same test DLL. The CLSID and ProgID stored under
        // that copy's key decide what it registers.
        EXPECT_TRUE(CopyFileA((BinaryFolder() + "\\test_com_server.dll").c_str(),
                              (folder + "\\" + server->dllName).c_str(), FALSE));
        m_registry.SetString(ServerKey(server->dllName), "CLSID", Narrow(server->clsid));
        m_registry.SetString(ServerKey(server->dllName), "ProgID", server->progId);
    }
}

DWORD ClientPackages::Registrations(const char* dll) const
{
    return ReadCounter(ServerKey(dll), "Registrations");
}

DWORD ClientPackages::Unregistrations(const char* dll) const
{
    return ReadCounter(ServerKey(dll), "Unregistrations");
}

void ClientPackages::FailRegistration(const char* dll)
{
    m_registry.SetDword(ServerKey(dll), "FailRegister", 1);
}
