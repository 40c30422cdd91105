// RememberRestartRequest and ReadRestartRequest over the client's key.
#include "restart_request.h"

#include "product.h"
#include "reboot_timestamp.h"
#include "scoped_handles.h"

namespace {

ULONGLONG AsNumber(const FILETIME& time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart;
}

// The boot time is computed from two clocks of different resolution, so two readings within
// one start may differ by a little; a new start is at least this far from the last one.
const ULONGLONG kSameBootTolerance = 30ULL * 10000000ULL;   // 30 s in 100 ns units

} // namespace

bool RememberRestartRequest()
{
    ScopedKey key;
    const LONG opened = key.OpenKey(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, KEY_SET_VALUE);
    if (opened != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(opened));
        return false;
    }
    const ULONGLONG boot = AsNumber(LastBootTime());
    const LONG written = RegSetValueExA(key.get(), RESTART_REQUEST_VALUE, 0, REG_QWORD,
                                        reinterpret_cast<const BYTE*>(&boot), sizeof boot);
    if (written != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(written));
        return false;
    }
    return true;
}

LONG ReadRestartRequest(bool* pending)
{
    *pending = false;
    ScopedKey key;
    LONG result = key.OpenKey(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, KEY_QUERY_VALUE);
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    ULONGLONG requested = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof requested;
    result = RegQueryValueExA(key.get(), RESTART_REQUEST_VALUE, nullptr, &type,
                              reinterpret_cast<BYTE*>(&requested), &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    if (type != REG_QWORD || size != sizeof requested)
        return ERROR_INVALID_DATATYPE;
    const ULONGLONG boot = AsNumber(LastBootTime());
    const ULONGLONG distance = requested > boot ? requested - boot : boot - requested;
    *pending = distance <= kSameBootTolerance;
    return ERROR_SUCCESS;
}
