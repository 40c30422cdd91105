// Flight-data log names, the logs of chosen days and the bold days of a month, on real folders:
// the name parser at the end of readable memory, the whole-day range at 15/16 March, names that
// only the folder search's 8.3 matching lets in, and months past December.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flight_data.h"
#include "test_files.h"

namespace {

SYSTEMTIME Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    return time;
}

// A name placed so that its terminator is the last readable byte: the parser must not look
// beyond it.
class NameAtPageEnd {
public:
    NameAtPageEnd()
    {
        m_pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_pages + 4096, 4096, PAGE_NOACCESS, &old);
    }
    ~NameAtPageEnd() { VirtualFree(m_pages, 0, MEM_RELEASE); }
    const char* Place(const char* name)
    {
        const size_t size = strlen(name) + 1;
        char* at = m_pages + 4096 - size;
        memcpy(at, name, size);
        return at;
    }

private:
    char* m_pages;
};

TEST(ParseFlightDataName, TakesOnlyWholeNamesOfRealTimes)
{
    const struct {
        const char* name;
        const char* time;   // as read, or null when the name is refused
    } cases[] = {
        { "FlightData-20240315-235959.fdr", "2024-03-15 23:59:59" },
        { "FlightData-20240316_000000-session2.fdr", "2024-03-16 00:00:00" },
        { "flightdata-20240229 120000.FDR", "2024-02-29 12:00:00" },
        { "FlightData-20230229-120000.fdr", nullptr },   // no 29 February in 2023
        { "FlightData-20240230-120000.fdr", nullptr },
        { "FlightData-20241301-120000.fdr", nullptr },
        { "FlightData-20240300-120000.fdr", nullptr },   // day 00
        { "FlightData-20240332-120000.fdr", nullptr },   // day 32
        { "FlightData-20240399-120000.fdr", nullptr },
        { "FlightData-20240315-240000.fdr", nullptr },
        { "FlightData-20240315-236000.fdr", nullptr },
        { "FlightData-2024031-1235959.fdr", nullptr },   // a digit missing before the separator
        { "FlightData-20240315-12345.fdr", nullptr },    // a time digit missing
        { "FlightData-2024O315-123456.fdr", nullptr },   // a letter among the digits
        { "FlightData-20240315-123456.fdrx", nullptr },  // found by "*.fdr" through its 8.3 name
        { "FlightData-20240315-123456.fd", nullptr },
        { "FlightData-20240315-123456", nullptr },
        { "FlightData-20240315-1234.fdr", nullptr },
        { "FlightData-2024", nullptr },
        { "FlightData-", nullptr },
        { "Flight", nullptr },
        { "", nullptr },
        { "Other-20240315-123456.fdr", nullptr },
    };
    NameAtPageEnd memory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEMTIME time = Day(1999, 1, 1);
        const SYSTEMTIME before = time;
        EXPECT_EQ(c.time != nullptr, ParseFlightDataName(memory.Place(c.name), &time));
        if (c.time) {
            char read[32];
            snprintf(read, sizeof read, "%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                     time.wMinute, time.wSecond);
            EXPECT_STREQ(c.time, read);
            EXPECT_EQ(0, time.wMilliseconds);
        } else {
            EXPECT_EQ(0, memcmp(&before, &time, sizeof time)) << "unchanged";
        }
    }
}

class FlightDataFolder : public ::testing::Test {
protected:
    void Add(const std::string& name) { WriteTextFile(m_folder / name, "recorded"); }
    std::vector<std::string> Names(const std::vector<std::string>& paths) const
    {
        std::vector<std::string> names;
        for (const std::string& path : paths) {
            EXPECT_EQ(m_folder.path() + "\\", path.substr(0, m_folder.path().size() + 1));
            names.push_back(path.substr(m_folder.path().size() + 1));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_folder{ "flight data" };
};

TEST_F(FlightDataFolder, OneDayRunsFromMidnightToItsLastMillisecond)
{
    Add("FlightData-20240314-235959.fdr");
    Add("FlightData-20240315-000000.fdr");
    Add("FlightData-20240315-235959.fdr");
    Add("FlightData-20240316-000000.fdr");
    Add("FlightData-20240315-120000.fdrx");
    Add("FlightData-20240315-12000.fdr");
    Add("FlightData-20240315-120000.log");
    CreateFolders(m_folder / "FlightData-20240315-130000.fdr");

    // The calendar's selection carries a time of day; only the dates count.
    const std::vector<std::string> found = FindFlightDataFiles(m_folder.path(), Day(2024, 3, 15, 13, 45),
                                                               Day(2024, 3, 15, 8, 30));
    EXPECT_EQ((std::vector<std::string>{ "FlightData-20240315-000000.fdr", "FlightData-20240315-235959.fdr" }),
              Names(found));

    EXPECT_EQ((std::vector<std::string>{ "FlightData-20240314-235959.fdr", "FlightData-20240315-000000.fdr",
                                         "FlightData-20240315-235959.fdr", "FlightData-20240316-000000.fdr" }),
              Names(FindFlightDataFiles(m_folder.path(), Day(2024, 3, 14), Day(2024, 3, 16))));
    EXPECT_TRUE(FindFlightDataFiles(m_folder.path(), Day(2024, 3, 17), Day(2024, 3, 20)).empty());
    EXPECT_TRUE(FindFlightDataFiles(m_folder / "missing", Day(2024, 3, 15), Day(2024, 3, 15)).empty());
}

TEST_F(FlightDataFolder, DayStatesMarkTheDaysOfEachMonthAskedFor)
{
    Add("FlightData-20241201-080000.fdr");
    Add("FlightData-20241231-235959.fdr");
    Add("FlightData-20250102-101010.fdr");
    Add("FlightData-20250102-111111.fdr");
    Add("FlightData-20250131-101010.fdr");
    Add("FlightData-20250228-101010.fdr");
    Add("FlightData-20241200-101010.fdr");   // day 00
    Add("FlightData-20241232-101010.fdr");   // day 32
    Add("FlightData-20241299-101010.fdr");
    Add("FlightData-20241215-101010.fdrx");
    Add("FlightData-20231201-101010.fdr");   // another year's December
    CreateFolders(m_folder / "FlightData-20241210-101010.fdr");

    // Three months from December: the next two are January and February of the next year. One
    // more entry after them must stay as it was.
    std::vector<MONTHDAYSTATE> states(4, 0xA5A5A5A5);
    MarkFlightDataDays(m_folder.path(), 2024, 12, states.data(), 3);
    EXPECT_EQ((1u << 0) | (1u << 30), states[0]) << "1 and 31 December";
    EXPECT_EQ((1u << 1) | (1u << 30), states[1]) << "2 and 31 January";
    EXPECT_EQ(1u << 27, states[2]) << "28 February";
    EXPECT_EQ(0xA5A5A5A5u, states[3]) << "nothing written past the entries asked for";

    std::vector<MONTHDAYSTATE> none(2, 0xFFFFFFFF);
    MarkFlightDataDays(m_folder / "missing", 2024, 12, none.data(), 2);
    EXPECT_EQ((std::vector<MONTHDAYSTATE>{ 0, 0 }), none) << "cleared even without a folder";
}

} // namespace
