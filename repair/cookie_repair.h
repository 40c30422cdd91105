// Repairing Internet Explorer's per-site cookie decisions for the vendor's sites: every
// remembered decision for a vendor site, and the vendor's domains themselves, are set to
// accept, in the current user's P3P history.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Under HKEY_CURRENT_USER; one subkey per site, its default value the decision (REG_DWORD).
#define P3P_HISTORY_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\P3P\\History"

// The tool of the main dialog's cookie button: sets the decision of every vendor site in the
// history to 1, and creates or sets the vendor domains' own entries. Without a history key
// nothing is written. True when every write succeeded. Shows nothing.
bool RepairIeCookies();

// Reads, changing nothing, what RepairIeCookies would change: one line per vendor site of the
// history whose decision is not "accept" ("<site>: decision <n>", "<site>: no decision") and
// per vendor domain without an entry ("<domain>: no entry"). ERROR_FILE_NOT_FOUND when there
// is no history key (the repair then writes nothing); another registry code when the history
// cannot be read; else ERROR_SUCCESS, `findings` empty when nothing needs the repair.
LONG FindCookieDecisionsToRepair(std::vector<std::string>& findings);

// True when `site` is a vendor domain or a host inside one: equal to the domain, or ending
// with "." and the domain, without regard to case.
bool IsVendorDomain(const char* site);
