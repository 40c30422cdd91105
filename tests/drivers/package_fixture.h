// The client's driver packages as the package operations find them, under an install folder
// with blanks: the stand-in program as the package installer and the registration tool, an
// INF file for every package, the driver files the installs copy, and the test COM server
// under the RDM servers' names. What the operations may leave in the system directory and in
// the class registrations goes again at the end.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "driver_fixtures.h"
#include "test_files.h"

// One run of a stand-in: its command line, working folder and show command.
struct StandInRun {
    std::string commandLine;
    std::string folder;
    int show;
};

class ClientPackages {
public:
    // Points "InstallDir" at a new folder and lays the packages out there.
    ClientPackages();
    ~ClientPackages();
    ClientPackages(const ClientPackages&) = delete;
    ClientPackages& operator=(const ClientPackages&) = delete;

    // Writes the stand-ins, INF and driver files where the well-known paths of the current
    // environment put them (again after the system facts changed).
    void LayOut();
    const std::string& installFolder() const { return m_install.path(); }

    // GetWellKnownPath of `id` in the current environment.
    static std::string Path(DWORD id);

    // The runs of the stand-in at `programId` (PATH_DPINST_EXE or PATH_WDREG_EXE), and
    // forgetting them.
    std::vector<StandInRun> Runs(DWORD programId) const;
    void ClearRuns();
    // What the stand-in at `programId` does in its next runs.
    void SetExitCode(DWORD programId, DWORD code);
    void SetSleep(DWORD programId, DWORD milliseconds);
    void SetBroadcast(DWORD programId);

    // The test COM server under each RDM server's name in the RDM drivers folder, each told
    // to register that server's class and ProgID.
    void ProvideComServers();
    // Counters kept by the test COM server copy `dll`.
    DWORD Registrations(const char* dll) const;
    DWORD Unregistrations(const char* dll) const;
    // Makes DllRegisterServer of `dll` report failure.
    void FailRegistration(const char* dll);

private:
    TempFolder m_install{"Client Install Dir"};
    RegistryFixture m_registry;
};

// The short form of `path` (which must exist), and its folder as the installer gets it.
std::string ShortPath(const std::string& path);
std::string ShortFolder(const std::string& path);

// Files the operations write into the system directory, relative to it; deleted at the end.
extern const char* const kSystemFilesTouched[];

bool EndsWith(const std::string& text, const std::string& end);
