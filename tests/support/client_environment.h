// The deposit client's folders for one test: the shell folders point into a temporary folder,
// the client's data folder has its "log" and "fdr" folders, the work folder exists and is
// empty, and a run folder (run_folder.h) is active, as during a collection run. The processor
// and WOW64 facts stay those of the machine. Everything is removed at the end of scope.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "fake_system.h"
#include "run_folder.h"
#include "test_files.h"

class ClientEnvironment {
public:
    ClientEnvironment();
    ~ClientEnvironment();
    ClientEnvironment(const ClientEnvironment&) = delete;
    ClientEnvironment& operator=(const ClientEnvironment&) = delete;

    const std::string& root() const { return m_root.path(); }
    // The system facts in force while this lives, for a test to change (as telling the program
    // it runs under WOW64).
    FakeSystem& facts() { return m_fake; }
    // The active run folder, where the gathering writes.
    const std::string& runFolder() const { return m_run->path(); }

private:
    TempFolder m_root;
    FakeSystem m_fake;
    std::unique_ptr<ScopedFakeSystem> m_scope;
    std::unique_ptr<RunFolder> m_run;
};

// The path of a well-known id (with an optional file name for PATH_WORK_FILE).
std::string PathOf(DWORD id, const char* fileName = nullptr);
