// Repairing Internet Explorer's per-site cookie decisions for the vendor's sites: every
// remembered decision for a vendor site, and the vendor's domains themselves, are set to
// accept, in the current user's P3P history.
#pragma once

// Under HKEY_CURRENT_USER; one subkey per site, its default value the decision (REG_DWORD).
#define P3P_HISTORY_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\P3P\\History"

// The tool of the main dialog's cookie button: sets the decision of every vendor site in the
// history to 1, and creates or sets the vendor domains' own entries. Without a history key
// nothing is written. True when every write succeeded. Shows nothing.
bool RepairIeCookies();

// True when `site` is a vendor domain or a host inside one: equal to the domain, or ending
// with "." and the domain, without regard to case.
bool IsVendorDomain(const char* site);
