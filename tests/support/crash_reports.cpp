// Crash reports for tests: listed from a folder, read by the host's minidump reader; the boxes
// of a crashing child answered from outside.
#include "crash_reports.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "host_command.h"
#include "memory_faults.h"
#include "receiver.h"
#include "remote_ui.h"

// Builds a command line for the host's Python reader, runs it, and fills MiniDumpFacts from its
// report, taking each line by its leading keyword and ignoring lines it does not know.
MiniDumpFacts ReadMiniDump(const std::string& windowsPath, DWORD faultingThread, const std::vector<std::string>& texts)
{
    MiniDumpFacts facts;
    const std::string unixPath = UnixPath(windowsPath);
    std::string command = HostPython() + " " + ShellQuote(SUPPORTAL_SOURCE_DIR "/tests/support/minidump_check.py") + " "
                          + ShellQuote(unixPath);
    if (faultingThread)
        command += " --thread " + std::to_string(faultingThread);
    for (const std::string& text : texts) {
        std::string hex;
        char digits[3];
        // Each text goes to the reader as lower-case hex, two digits per byte, so any byte passes
        // the shell unchanged; "ab" becomes 6162.
        for (unsigned char c : text) {
            snprintf(digits, sizeof digits, "%02x", c);
            hex += digits;
        }
        command += " --find " + hex;
    }
    const HostResult result = RunHostCommand(command);
    facts.output = result.output;
    // Exit code 2 still carries a full report; any other non-zero code, or a command that did not
    // finish, returns only the output.
    if (!result.finished || (result.exitCode != 0 && result.exitCode != 2))
        return facts;
    // Only exit code 2 clears onThreadAsked.
    facts.onThreadAsked = result.exitCode == 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "signature MDMP") {
            facts.read = true;
        } else if (line.compare(0, 7, "module ") == 0) {
            facts.modules.push_back(line.substr(7));
        } else if (line.compare(0, 7, "thread ") == 0) {
            facts.threads.push_back(strtoul(line.c_str() + 7, nullptr, 10));
        } else if (line.compare(0, 7, "stream ") == 0) {
            facts.streams.push_back(atoi(line.c_str() + 7));
        } else if (line.compare(0, 6, "found ") == 0) {
            facts.found.push_back(line.substr(6));
        } else if (line.compare(0, 10, "exception ") == 0) {
            char* end = nullptr;
            facts.hasException = true;
            facts.exceptionCode = strtoul(line.c_str() + 10, &end, 16);
            // The line reads "exception <hex code> thread <decimal id>" with an optional " module
            // <path>"; `end` stops just after the code, and sizeof " thread " - 1 skips that
            // literal's 8 characters without its NUL.
            facts.exceptionThread = strtoul(end + sizeof " thread " - 1, nullptr, 10);
            const size_t module = line.find(" module ");
            if (module != std::string::npos)
                facts.exceptionModule = line.substr(module + 8);
        }
    }
    return facts;
}

bool FaultsAreExact()
{
    const char* exact = getenv("SUPPORTAL_EXPECT_EXACT_FAULTS");
    // The variable decides alone when it is exactly "1"; any other value falls back to
    // MemoryFaultsAreReported.
    if (exact && strcmp(exact, "1") == 0)
        return true;
    return MemoryFaultsAreReported();
}

DWORD ExpectedFaultCode(DWORD native, DWORD emulated)
{
    return FaultsAreExact() ? native : emulated;
}

std::vector<std::string> CrashReportsIn(const std::string& folder)
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\ErrorReport-*-Supportal.dmp").c_str(), &entry);
    // A missing folder or no matching file both end here with an empty list.
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        found.push_back(folder + "\\" + entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

void DeleteCrashReportsIn(const std::string& folder)
{
    for (const std::string& path : CrashReportsIn(folder))
        DeleteFileA(path.c_str());
}

std::vector<DWORD> ThreadIdsSaid(const std::string& childOutput)
{
    std::vector<DWORD> ids;
    // Searching again from one past each hit reads every "[thread] " in order; the 9 skips that
    // marker and strtoul stops at the first non-digit.
    for (size_t at = childOutput.find("[thread] "); at != std::string::npos; at = childOutput.find("[thread] ", at + 1))
        ids.push_back(strtoul(childOutput.c_str() + at + 9, nullptr, 10));
    return ids;
}

OutsideBoxAnswerer::OutsideBoxAnswerer(std::function<void(HWND)> onBox)
{
    m_thread = std::thread([this, onBox] {
        while (!m_stop) {
            HWND box = nullptr;
            // Walks the top-level windows of the standard dialog class titled "Internal Error",
            // skipping those of this process and hidden ones; polling repeats every 20 ms until
            // one is found or m_stop is set.
            while ((box = FindWindowExA(nullptr, box, "#32770", "Internal Error")) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(box, &owner);
                if (owner != GetCurrentProcessId() && IsWindowVisible(box))
                    break;
            }
            if (box) {
                if (onBox)
                    onBox(box);
                m_text = RemoteMessageBoxText(box);
                // m_text is written before m_answered becomes true, so text() never reads it while
                // it is being written.
                m_answered = true;
                // Posted rather than sent, so this thread does not wait for the box's process to
                // handle the command.
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    });
}

OutsideBoxAnswerer::~OutsideBoxAnswerer()
{
    m_stop = true;
    m_thread.join();
}

std::string OutsideBoxAnswerer::text()
{
    return m_answered ? m_text : std::string();
}
