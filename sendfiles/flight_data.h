// The deposit client's flight-data logs ("FlightData-YYYYMMDD?hhmmss....fdr"): reading the
// recording time from a log's name, finding the logs of chosen days, and the days of a month
// that have logs (for the bold days of the date dialog's calendar).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// Reads the recording time from a flight-data log's name: "FlightData-" (any case), the year
// (4 digits), month, day (2 each), one separator character, hour, minute and second (2 digits
// each), then anything, ending in ".fdr" (any case). Every digit must be there, and the fields
// must make a real date and time. False, with `time` unchanged, for any other name (a short
// one, missing digits, "x.fdrx" found through an 8.3 name, 30 February). Milliseconds are 0.
bool ParseFlightDataName(const char* name, SYSTEMTIME* time);

// The 64-bit file time of `time` (taken as it is, no time zone applied); 0 when invalid.
unsigned long long FileTimeValue(const SYSTEMTIME& time);

// Full paths of the flight-data logs in `folder` recorded from 00:00:00.000 of the day `first`
// through 23:59:59.999 of the day `last` (only the dates of the two are read), in the order
// the folder search gives them. Folders and names that do not parse are left out.
std::vector<std::string> FindFlightDataFiles(const std::string& folder, const SYSTEMTIME& first,
                                             const SYSTEMTIME& last);

// Fills `states[0 .. count-1]` with the days that have flight-data logs in `folder`, for the
// months from `year`/`month` on (the next year after December): bit d-1 of an entry set for
// day d. Entries of other months, and bits of days no log names, are cleared.
void MarkFlightDataDays(const std::string& folder, int year, int month, MONTHDAYSTATE* states, int count);
