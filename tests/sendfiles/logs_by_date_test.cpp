// The Logs by Date dialog on a real month calendar: its caption and 31-day limit, bold days of
// the months shown first and of months reached by navigation, the logs of one day added, and
// OK on days without logs, which says so and keeps the dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "logs_by_date.h"
#include "resource.h"
#include "sendfiles_fixture.h"
#include "test_files.h"
#include "wellknown_paths.h"

namespace {

SYSTEMTIME Day(int year, int month, int day)
{
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    return time;
}

int MonthKey(int year, int month)
{
    return year * 100 + month;
}

// Records the day states the calendar is given (MCM_SETDAYSTATE) and the ones the dialog
// answers to the calendar's requests (MCN_GETDAYSTATE), by month, as they go by on this thread.
class DayStateRecorder {
public:
    DayStateRecorder()
    {
        s_recorder = this;
        m_sent = SetWindowsHookExA(WH_CALLWNDPROC, SentProc, nullptr, GetCurrentThreadId());
        m_returned = SetWindowsHookExA(WH_CALLWNDPROCRET, ReturnedProc, nullptr, GetCurrentThreadId());
    }
    ~DayStateRecorder()
    {
        UnhookWindowsHookEx(m_sent);
        UnhookWindowsHookEx(m_returned);
        s_recorder = nullptr;
    }

    std::map<int, MONTHDAYSTATE> given;      // month key -> bits, from MCM_SETDAYSTATE
    std::map<int, MONTHDAYSTATE> answered;   // from answered MCN_GETDAYSTATE requests
    int requests = 0;

private:
    static void Record(std::map<int, MONTHDAYSTATE>& into, SYSTEMTIME start, int count, const MONTHDAYSTATE* states)
    {
        int year = start.wYear;
        int month = start.wMonth;
        for (int i = 0; i < count; ++i) {
            into[MonthKey(year, month)] = states[i];
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }

    static LRESULT CALLBACK SentProc(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && s_recorder && call->message == MCM_SETDAYSTATE) {
            SYSTEMTIME range[2] = {};
            SendMessageA(call->hwnd, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range));
            Record(s_recorder->given, range[0], static_cast<int>(call->wParam),
                   reinterpret_cast<const MONTHDAYSTATE*>(call->lParam));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static LRESULT CALLBACK ReturnedProc(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && s_recorder && call->message == WM_NOTIFY
            && reinterpret_cast<const NMHDR*>(call->lParam)->code == MCN_FIRST - 1) {
            const NMDAYSTATE* request = reinterpret_cast<const NMDAYSTATE*>(call->lParam);
            ++s_recorder->requests;
            Record(s_recorder->answered, request->stStart, request->cDayState, request->prgDayState);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static DayStateRecorder* s_recorder;
    HHOOK m_sent;
    HHOOK m_returned;
};

DayStateRecorder* DayStateRecorder::s_recorder = nullptr;

class LogsByDateTest : public SendFilesTest {
protected:
    void Log(const char* name) { WriteSizedFile(PathOf(PATH_FDR_DIR) + "\\" + name, 100); }
    static std::string LogName(const SYSTEMTIME& day, const char* time)
    {
        char name[64];
        snprintf(name, sizeof name, "FlightData-%04u%02u%02u-%s.fdr", day.wYear, day.wMonth, day.wDay, time);
        return name;
    }
};

TEST_F(LogsByDateTest, CaptionAndALimitOfThirtyOneDays)
{
    std::string caption;
    LRESULT limit = 0;
    BOOL took31 = FALSE;
    BOOL took32 = TRUE;
    m_driver.OnDialog(kSelectDatesCaption, [&](HWND dialog) {
        caption = WindowText(dialog);
        HWND calendar = GetDlgItem(dialog, IDC_LOGDATES_CALENDAR);
        limit = SendMessageA(calendar, MCM_GETMAXSELCOUNT, 0, 0);
        SYSTEMTIME month[2] = { Day(2024, 1, 1), Day(2024, 1, 31) };
        took31 = static_cast<BOOL>(SendMessageA(calendar, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(month)));
        SYSTEMTIME longer[2] = { Day(2024, 1, 1), Day(2024, 2, 1) };
        took32 = static_cast<BOOL>(SendMessageA(calendar, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(longer)));
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(0, ShowLogsByDateDialog(nullptr));
    EXPECT_EQ(kSelectDatesCaption, caption);
    EXPECT_EQ(31, limit);
    EXPECT_TRUE(took31);
    EXPECT_FALSE(took32) << "32 days cannot be selected";
    EXPECT_TRUE(g_fileCatalogue.empty());
}

// Days with logs are bold in the months shown when the dialog opens (the calendar does not ask
// for them then) and in the months it asks for after navigation.
TEST_F(LogsByDateTest, DaysWithLogsAreBoldOnTheFirstViewAndAfterNavigation)
{
    SYSTEMTIME today;
    GetLocalTime(&today);
    const int nextMonth = today.wMonth == 12 ? 1 : today.wMonth + 1;
    const int nextYear = today.wMonth == 12 ? today.wYear + 1 : today.wYear;
    Log(LogName(Day(today.wYear, today.wMonth, 3), "101010").c_str());
    Log(LogName(Day(today.wYear, today.wMonth, 17), "000000").c_str());
    Log(LogName(Day(nextYear, nextMonth, 9), "235959").c_str());
    Log((LogName(Day(nextYear, nextMonth, 10), "235959") + "x").c_str());   // found through its 8.3 name

    DayStateRecorder recorder;
    std::map<int, MONTHDAYSTATE> firstView;
    m_driver.OnDialog(kSelectDatesCaption, [&](HWND dialog) {
        firstView = recorder.given;
        HWND calendar = GetDlgItem(dialog, IDC_LOGDATES_CALENDAR);
        // The next-month button, found by hit-testing along the title.
        RECT box = {};
        GetClientRect(calendar, &box);
        MCHITTESTINFO hit = {};
        hit.cbSize = MCHITTESTINFO_V1_SIZE;
        for (int x = box.right - 1, y = 1; x > box.right / 2 && hit.uHit != MCHT_TITLEBTNNEXT; --x) {
            for (y = 1; y < 40 && hit.uHit != MCHT_TITLEBTNNEXT; ++y) {
                hit.pt = POINT{ x, y };
                SendMessageA(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            }
        }
        ASSERT_EQ(static_cast<UINT>(MCHT_TITLEBTNNEXT), hit.uHit);
        SendMessageA(calendar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
        SendMessageA(calendar, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
        PumpMessagesFor(100);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(0, ShowLogsByDateDialog(nullptr));

    ASSERT_EQ(1u, firstView.count(MonthKey(today.wYear, today.wMonth))) << "the month shown first has its states";
    EXPECT_EQ((1u << 2) | (1u << 16), firstView[MonthKey(today.wYear, today.wMonth)]);
    if (firstView.count(MonthKey(nextYear, nextMonth))) {
        EXPECT_EQ(1u << 8, firstView[MonthKey(nextYear, nextMonth)]);
    }
    EXPECT_GE(recorder.requests, 1) << "navigation asks for day states";
    ASSERT_EQ(1u, recorder.answered.count(MonthKey(nextYear, nextMonth)));
    EXPECT_EQ(1u << 8, recorder.answered[MonthKey(nextYear, nextMonth)]);
}

// 15 March: the log recorded at 23:59:59 that day is added; the one of 00:00:00 on 16 March
// is not.
TEST_F(LogsByDateTest, OKAddsTheLogsOfTheSelectedDays)
{
    Log("FlightData-20240315-235959.fdr");
    Log("FlightData-20240316-000000.fdr");
    Log("FlightData-20240314-235959.fdr");
    m_driver.OnDialog(kSelectDatesCaption, [&](HWND dialog) {
        SYSTEMTIME day[2] = { Day(2024, 3, 15), Day(2024, 3, 15) };
        SendDlgItemMessageA(dialog, IDC_LOGDATES_CALENDAR, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(day));
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(1, ShowLogsByDateDialog(nullptr));
    ASSERT_EQ(1u, g_fileCatalogue.size());
    EXPECT_EQ(PathOf(PATH_FDR_DIR) + "\\FlightData-20240315-235959.fdr", g_fileCatalogue[0].path);
    EXPECT_EQ("Flight Data Recorder", g_fileCatalogue[0].description);
    EXPECT_TRUE(g_fileCatalogue[0].send);
    EXPECT_EQ(100u, g_fileCatalogue[0].size);
    EXPECT_TRUE(m_driver.boxes().empty());
}

// OK on days without logs tells the user and keeps the dialog, so that other days can be
// chosen; Cancel then ends it with nothing added.
TEST_F(LogsByDateTest, NoLogsOnTheSelectedDaysSaysSoAndKeepsTheDialog)
{
    Log("FlightData-20240316-000000.fdr");
    bool stayed = false;
    m_driver.OnDialog(kSelectDatesCaption, [&](HWND dialog) {
        SYSTEMTIME day[2] = { Day(2024, 3, 15), Day(2024, 3, 15) };
        SendDlgItemMessageA(dialog, IDC_LOGDATES_CALENDAR, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(day));
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        stayed = IsWindow(dialog) && IsWindowVisible(dialog);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(0, ShowLogsByDateDialog(nullptr));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, m_driver.boxes().size());
    EXPECT_EQ("Information", m_driver.boxes()[0].caption);
    EXPECT_EQ("There are no log files for the selected date(s).\n\nPlease select other dates, or press Cancel.",
              m_driver.boxes()[0].text);
    EXPECT_TRUE(g_fileCatalogue.empty());
}

} // namespace
