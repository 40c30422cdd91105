// Helpers of the gathering tests: a private client environment (data, log and flight-data
// folders under a temporary folder, an emptied work folder), counting the steps the collection's
// progress task receives, Python on the host, and text conversions.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_environment.h"
#include "host_command.h"
#include "test_files.h"

// The client's folders for one test (tests/support/client_environment.h).
using GatherEnvironment = ClientEnvironment;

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
