// CheckRestartPending: Windows' own markers of a restart to come, and the restart this program
// asked for after a driver install or a change of the USB power switch.
#include "checks.h"

#include "native_system.h"
#include "restart_request.h"
#include "scoped_handles.h"

namespace {

const char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingRenamesValue[] = "PendingFileRenameOperations";
// Keys below HKLM\SOFTWARE whose presence says a restart is due.
struct SoftwareMarker {
    const char* belowSoftware;
    const char* finding;
};
const SoftwareMarker kSoftwareMarkers[] = {
    {"Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending",
     "Windows component servicing waits for a restart"},
    {"Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
     "Windows Update waits for a restart"},
};

// ERROR_SUCCESS with *present set, or the registry's code.
LONG KeyPresent(const char* belowSoftware, bool* present)
{
    *present = false;
    char path[512];
    if (!NativeSoftwareKeyPath(belowSoftware, path, sizeof path))
        return ERROR_BUFFER_OVERFLOW;
    ScopedKey key;
    const LONG opened = key.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | NativeRegistryView());
    if (opened == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    // A key that is there but shut to this program is there all the same.
    *present = opened == ERROR_SUCCESS || opened == ERROR_ACCESS_DENIED;
    return *present ? ERROR_SUCCESS : opened;
}

// File renames that wait for the next start: a non-empty multi-string.
LONG RenamesPending(bool* pending)
{
    *pending = false;
    ScopedKey key;
    LONG result = key.OpenKey(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_QUERY_VALUE);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD type = REG_NONE;
    DWORD size = 0;
    result = RegQueryValueExA(key.get(), kPendingRenamesValue, nullptr, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    // Two NULs (an empty multi-string) or less hold no rename.
    *pending = size > 2;
    return ERROR_SUCCESS;
}

} // namespace

CheckResult CheckRestartPending()
{
    std::vector<std::string> reasons;
    bool pending = false;
    LONG result = RenamesPending(&pending);
    if (result != ERROR_SUCCESS)
        return CouldNotCheck("The pending file renames could not be read", static_cast<DWORD>(result));
    if (pending)
        reasons.push_back("files wait to be replaced at the next start");
    for (const SoftwareMarker& marker : kSoftwareMarkers) {
        result = KeyPresent(marker.belowSoftware, &pending);
        if (result != ERROR_SUCCESS)
            return CouldNotCheck("Windows' restart markers could not be read", static_cast<DWORD>(result));
        if (pending)
            reasons.push_back(marker.finding);
    }
    result = ReadRestartRequest(&pending);
    if (result != ERROR_SUCCESS)
        return CouldNotCheck("The restart asked for by this program could not be read", static_cast<DWORD>(result));
    if (pending)
        reasons.push_back("a driver install or USB power change by this program asked for one since Windows last started");
    if (reasons.empty())
        return {CheckState::Ok, "No restart is pending."};
    std::string finding = "Windows should be restarted: ";
    for (size_t i = 0; i < reasons.size(); ++i)
        finding += (i ? "; " : "") + reasons[i];
    return {CheckState::NeedsRestart, finding + "."};
}
