// Helpers of the gathering tests: a private client environment (data, log and flight-data
// folders under a temporary folder, an emptied work folder), counting the steps the collection's
// progress task receives, Python on the host, and text conversions.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_system.h"
#include "host_command.h"
#include "test_files.h"

// The client's folders for one test: the shell folders point into a temporary folder, the
// client's data folder has its "log" and "fdr" folders, and the work folder exists and is empty.
// Everything is removed at the end of scope.
class GatherEnvironment {
public:
    GatherEnvironment();
    ~GatherEnvironment();
    GatherEnvironment(const GatherEnvironment&) = delete;
    GatherEnvironment& operator=(const GatherEnvironment&) = delete;

    const std::string& root() const { return m_root.path(); }

private:
    TempFolder m_root;
    FakeSystem m_fake;
    std::unique_ptr<ScopedFakeSystem> m_scope;
};

// The path of a well-known id (with an optional file name for PATH_WORK_FILE).
std::string PathOf(DWORD id, const char* fileName = nullptr);

// Runs `work` with a real progress dialog as the collection's task and returns the number of
// steps its bar received (up to 60000).
unsigned CountCollectionSteps(const std::function<void()>& work);

// Runs a Python 3 program on the host with `arguments`; its exit status and output come back.
HostResult RunPython(const std::string& program, const std::vector<std::string>& arguments = {});

// Text conversions for comparing with host tools, which speak UTF-8.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// `bytes` in lower-case hex, two digits per byte, nothing between.
std::string Hex(const std::string& bytes);

// Writes `size` bytes of a fixed pseudo-random sequence (seeded by `seed`) to `path`.
void WritePatternFile(const std::string& path, size_t size, unsigned seed = 1);

// Sets the last-write time of `path` to `time` (a FILETIME as 64 bits).
void SetWriteTime(const std::string& path, unsigned long long time);
