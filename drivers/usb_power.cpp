// The USB selective suspend switch and the tool around it.
#include "usb_power.h"

#include <stdio.h>

#include "clipboard.h"
#include "restart_request.h"
#include "scoped_handles.h"

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
const char kUsbKey[] = "SYSTEM\\CurrentControlSet\\Services\\USB";
const char kSwitchValue[] = "DisableSelectiveSuspend";

const char kMessageFormat[] =
    "USB power management can interfere with the scanner device.  We recommend that you disable "
    "USB power management.  This tool can do that for you (you will need to reboot for this "
    "setting to take effect). For more information, consult the following Microsoft Knowledge "
    "Base articles:\n\n"
    "https://support.microsoft.com/kb/895962\n"
    "https://support.microsoft.com/kb/817900"
    "\n\n%s\n\n"
    "USB power management is currently '%s'.  \n\n"
    "Disable USB device power management modes?\n\n"
    "OK to disable USB power management, Cancel to abort.";
const char kLinksCopied[] = "(The URLs have been placed into the 'clipboard' for your convenience.)";
const char kLinksNotCopied[] = "(The URLs could not be placed into the 'clipboard'.)";

// Reads the switch of the open `usb` key: the registry's answer, or ERROR_INVALID_DATATYPE for
// a value that is not a 4-byte REG_DWORD.
LONG QuerySwitch(HKEY usb, DWORD* value)
{
    DWORD type = REG_NONE;
    DWORD size = sizeof *value;
    const LONG result = RegQueryValueExA(usb, kSwitchValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    if (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof *value))
        return ERROR_INVALID_DATATYPE;
    return result;
}

} // namespace

bool ReadDisableSelectiveSuspend(DWORD* value)
{
    ScopedKey usb;
    LONG result = usb.OpenKey(HKEY_LOCAL_MACHINE, kUsbKey, KEY_READ);
    if (result == ERROR_SUCCESS)
        result = QuerySwitch(usb.get(), value);
    SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

bool IsUsbSelectiveSuspendDisabled()
{
    DWORD value = 0;
    return ReadDisableSelectiveSuspend(&value) && value == 1;
}

bool WriteDisableSelectiveSuspend(DWORD value, DWORD* oldValue)
{
    ScopedKey services;
    ScopedKey usb;
    LONG result = services.OpenKey(HKEY_LOCAL_MACHINE, kServicesKey, KEY_ALL_ACCESS);
    if (result == ERROR_SUCCESS)
        result = usb.CreateKey(services.get(), "USB", KEY_ALL_ACCESS);
    DWORD old = 0;
    if (result == ERROR_SUCCESS) {
        if (QuerySwitch(usb.get(), &old) != ERROR_SUCCESS)
            old = 0;
        result = RegSetValueExA(usb.get(), kSwitchValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                sizeof value);
    }
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    if (oldValue)
        *oldValue = old;
    return true;
}

void UsbPowerManagementTool()
{
    const char* state = IsUsbSelectiveSuspendDisabled() ? "disabled" : "enabled";
    char message[1024];
    // The clipboard gets the message that says the links are there; the box says whether they are.
    snprintf(message, sizeof message, kMessageFormat, kLinksCopied, state);
    if (!CopyTextToClipboard(nullptr, message))
        snprintf(message, sizeof message, kMessageFormat, kLinksNotCopied, state);
    if (MessageBoxA(nullptr, message, "Confirmation", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;

    char result[1024];
    if (WriteDisableSelectiveSuspend(1)) {
        // The box asks for a restart: remembered until the system starts again. A record that
        // cannot be kept only leaves the checkup without it.
        RememberRestartRequest();
        snprintf(result, sizeof result,
                 "Successfully %sd USB device power management.  You should reboot your computer "
                 "before using the scanner again.", "disable");
        MessageBoxA(nullptr, result, "Information", MB_OK);
    } else {
        snprintf(result, sizeof result, "Failed to %s USB device power management.", "disable");
        MessageBoxA(nullptr, result, "Error", MB_OK | MB_ICONSTOP);
    }
}
