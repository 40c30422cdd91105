// The state texts, the failure result and the text form of the list.
#include "check_result.h"

#include "windows_error.h"

// Every CheckState value has its own text; "?" is returned only for a value outside the
// enumerators, such as one made by a cast.
const char* CheckStateText(CheckState state)
{
    switch (state) {
    case CheckState::Checking: return "Checking...";
    case CheckState::Ok: return "OK";
    case CheckState::NeedsRepair: return "Needs repair";
    case CheckState::CouldNotCheck: return "Could not check";
    case CheckState::NeedsRestart: return "Needs a restart";
    case CheckState::TooLittleSpace: return "Too little space";
    }
    return "?";
}

CheckResult CouldNotCheck(const std::string& what, DWORD code)
{
    std::string reason = SystemErrorText(code);
    // Trailing spaces and line ends are dropped so that the finding stays on one line when
    // FormatCheckList puts it between "<name>: <state> - " and its own line end.
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r' || reason.back() == '\n'))
        reason.pop_back();
    // This is empty when the system has no text or its text was only spaces and line ends; for
    // code 12345 the finding then reads "<what>: error 12345".
    if (reason.empty())
        reason = "error " + std::to_string(code);
    return {CheckState::CouldNotCheck, what + ": " + reason};
}

std::string FormatCheckList(const std::vector<CheckLine>& lines)
{
    std::string text;
    for (const CheckLine& line : lines) {
        text += line.name + ": " + CheckStateText(line.result.state);
        // The separator is added only for a non-empty finding, so a result with no finding gives
        // "<name>: OK\r\n".
        if (!line.result.finding.empty())
            text += " - " + line.result.finding;
        text += "\r\n";
    }
    return text;
}
