// The crash reports a run of the program leaves in the flight-data folder, and what an
// independent reader (minidump_check.py on the host, which parses the file format itself)
// finds in one.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct MiniDumpFacts {
    bool read = false;            // the file is a minidump ("MDMP")
    std::string output;           // the reader's report, for failure messages
    bool hasException = false;
    DWORD exceptionCode = 0;
    DWORD exceptionThread = 0;
    std::string exceptionModule;  // full path of the module holding the exception address
    std::vector<DWORD> threads;
    std::vector<std::string> modules;
    std::vector<int> streams;     // stream types in the directory
};

MiniDumpFacts ReadMiniDump(const std::string& windowsPath);

// The exception code the system raises for `fault` (run on a thread of its own, which ends at
// the fault): taken from the platform, since Wine under a user-mode CPU emulator reports a
// write through a null pointer as an illegal instruction, not an access violation.
DWORD ExceptionCodeOf(void (*fault)());

// Full paths of the program's crash reports ("ErrorReport-*-Supportal.dmp") in `folder`.
std::vector<std::string> CrashReportsIn(const std::string& folder);

// Deletes them.
void DeleteCrashReportsIn(const std::string& folder);
