// What one check of the machine found: its state, in the words the checkup dialog shows, and
// one line of finding in plain words; and the list of answers as text, for the clipboard and
// for whoever keeps the last checkup.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

enum class CheckState {
    Checking,         // no answer yet
    Ok,
    NeedsRepair,
    CouldNotCheck,
    NeedsRestart,
    TooLittleSpace,
};

// "Checking...", "OK", "Needs repair", "Could not check", "Needs a restart", "Too little space".
const char* CheckStateText(CheckState state);

struct CheckResult {
    CheckState state = CheckState::Checking;
    std::string finding;
};

// "Could not check" with "<what>: <the system's text for code>" ("error <n>" where the system
// has none).
CheckResult CouldNotCheck(const std::string& what, DWORD code);

// One row of the list as text.
struct CheckLine {
    std::string name;
    CheckResult result;
};

// The list as the user copies it: one line per check, "<name>: <state> - <finding>", each
// ended by a line end. Empty for an empty list.
std::string FormatCheckList(const std::vector<CheckLine>& lines);
