// CheckCookieDecisions: what the cookie repair would change, as it reads the history.
#include "checks.h"

#include "cookie_repair.h"

CheckResult CheckCookieDecisions()
{
    std::vector<std::string> findings;
    // The call fills findings with one text per decision to repair. ERROR_FILE_NOT_FOUND means no
    // stored decisions, which counts as OK rather than as a failed read.
    const LONG result = FindCookieDecisionsToRepair(findings);
    if (result == ERROR_FILE_NOT_FOUND)
        return {CheckState::Ok, "Internet Explorer keeps no cookie decisions for this user."};
    if (result != ERROR_SUCCESS)
        return CouldNotCheck("The cookie decisions could not be read", static_cast<DWORD>(result));
    if (findings.empty())
        return {CheckState::Ok, "Cookies of the vendor's sites are accepted."};
    std::string finding = "Cookies of the vendor's sites are not all accepted: ";
    // The findings are joined with "; ", so "a" and "b" give "...not all accepted: a; b.".
    for (size_t i = 0; i < findings.size(); ++i)
        finding += (i ? "; " : "") + findings[i];
    return {CheckState::NeedsRepair, finding + "."};
}
