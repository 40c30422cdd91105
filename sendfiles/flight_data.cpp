// Flight-data log names and the searches of the date dialog. The folder search matches 8.3
// names too ("*.fdr" finds "x.fdrx" through its short name), so every name found is parsed
// again and must fit the whole format.
#include "flight_data.h"

#include <stdio.h>
#include <string.h>

namespace {

const char kPrefix[] = "FlightData-";
const size_t kPrefixLength = sizeof kPrefix - 1;              // 11
// The stamp starts here with four year digits and two each of month and day. One separator
// character follows and is not read, then two digits each of hour, minute and second. So 11 + 15
// puts the stamp's end at 26, and a name that can parse has at least 30 characters with the
// extension.
const size_t kStampEnd = kPrefixLength + 15;                   // digits and separator: 26
const char kExtension[] = ".fdr";
const size_t kExtensionLength = sizeof kExtension - 1;

// The value of `count` decimal digits at `text`; false when one of them is not a digit.
bool ReadDigits(const char* text, int count, WORD* value)
{
    // At most four digits are read, so the value is at most 9999 and always fits the int and the
    // WORD it is stored in.
    int result = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    *value = static_cast<WORD>(result);
    return true;
}

bool IsLeapYear(int year)
{
    // Gregorian rule: every fourth year, except century years not divisible by 400. So 1900 is not
    // a leap year and 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidTime(const SYSTEMTIME& t)
{
    // The && chain checks that the month is 1 to 12 before DaysInMonth indexes its table with it.
    // 1601 is the first year a FILETIME can hold.
    return t.wYear >= 1601 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1
        && t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60
        && t.wMilliseconds < 1000;
}

// Calls `visit(name)` for each file (not folder) that the search `pattern` finds.
template <typename Visit>
void ForEachFile(const std::string& pattern, Visit visit)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // Folders that match the pattern are skipped. The loop ends when FindNextFileA finds nothing
    // more.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            visit(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

} // namespace

bool ParseFlightDataName(const char* name, SYSTEMTIME* time)
{
    const size_t length = strlen(name);
    // The extension is compared at the very end of the long name, so "x.fdrx" is refused even when
    // its short name matched the search.
    if (length < kStampEnd + kExtensionLength || _strnicmp(name, kPrefix, kPrefixLength) != 0
        || _stricmp(name + length - kExtensionLength, kExtension) != 0)
        return false;
    // Zeroed so that milliseconds stay 0. `time` is written only after every field has passed.
    SYSTEMTIME parsed = {};
    const char* stamp = name + kPrefixLength;
    if (!ReadDigits(stamp, 4, &parsed.wYear) || !ReadDigits(stamp + 4, 2, &parsed.wMonth)
        || !ReadDigits(stamp + 6, 2, &parsed.wDay) || !ReadDigits(stamp + 9, 2, &parsed.wHour)
        || !ReadDigits(stamp + 11, 2, &parsed.wMinute) || !ReadDigits(stamp + 13, 2, &parsed.wSecond)
        || !IsValidTime(parsed))
        return false;
    *time = parsed;
    return true;
}

unsigned long long FileTimeValue(const SYSTEMTIME& time)
{
    FILETIME value;
    if (!IsValidTime(time) || !SystemTimeToFileTime(&time, &value))
        return 0;
    // The high and low halves are joined into one count of 100-nanosecond ticks, so a later time
    // always compares greater.
    return (static_cast<unsigned long long>(value.dwHighDateTime) << 32) | value.dwLowDateTime;
}

std::vector<std::string> FindFlightDataFiles(const std::string& folder, const SYSTEMTIME& first,
                                             const SYSTEMTIME& last)
{
    // Only the dates are copied: the range starts at midnight of the first day and ends at the
    // last millisecond of the last day.
    SYSTEMTIME from = {};
    from.wYear = first.wYear;
    from.wMonth = first.wMonth;
    from.wDay = first.wDay;
    SYSTEMTIME to = {};
    to.wYear = last.wYear;
    to.wMonth = last.wMonth;
    to.wDay = last.wDay;
    to.wHour = 23;
    to.wMinute = 59;
    to.wSecond = 59;
    to.wMilliseconds = 999;
    const unsigned long long start = FileTimeValue(from);
    const unsigned long long end = FileTimeValue(to);
    std::vector<std::string> paths;
    // An invalid date at either end gives no files at all.
    if (start == 0 || end == 0)
        return paths;
    ForEachFile(folder + "\\FlightData-*.fdr", [&](const char* name) {
        SYSTEMTIME recorded;
        if (!ParseFlightDataName(name, &recorded))
            return;
        const unsigned long long at = FileTimeValue(recorded);
        // Both ends of the range are inclusive.
        if (start <= at && at <= end)
            paths.push_back(folder + "\\" + name);
    });
    return paths;
}

void MarkFlightDataDays(const std::string& folder, int year, int month, MONTHDAYSTATE* states, int count)
{
    // Cleared first, so an invalid month leaves every entry empty.
    for (int i = 0; i < count; ++i)
        states[i] = 0;
    if (month < 1 || month > 12)
        return;
    for (int i = 0; i < count; ++i, ++month) {
        // December rolls over to January of the next year: month 11 with count 3 covers months 11,
        // 12 and 1.
        if (month > 12) {
            month = 1;
            ++year;
        }
        char pattern[32];
        // The pattern narrows the search to one month, but a short name can still match. So the
        // parsed year and month are compared again below.
        snprintf(pattern, sizeof pattern, "\\FlightData-%04d%02d*.fdr", year, month);
        ForEachFile(folder + pattern, [&](const char* name) {
            SYSTEMTIME recorded;
            if (ParseFlightDataName(name, &recorded) && recorded.wYear == year && recorded.wMonth == month)
                states[i] |= 1UL << (recorded.wDay - 1);   // a valid day: 1 to 31
        });
    }
}
