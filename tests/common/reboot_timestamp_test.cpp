// RecordRebootTimestamp: the text it stores for the client (form, no NUL, the local time of
// the last system start) and that it never creates the client's key.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "product.h"
#include "product_registry.h"
#include "reboot_timestamp.h"

namespace {

const LONGLONG kTicksPerSecond = 10000000;  // FILETIME units

LONGLONG AsTicks(const FILETIME& time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<LONGLONG>(value.QuadPart);
}

// The local time of the last system start, as this test works it out.
LONGLONG LocalBootTime()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER boot;
    boot.LowPart = now.dwLowDateTime;
    boot.HighPart = now.dwHighDateTime;
    boot.QuadPart -= static_cast<ULONGLONG>(GetTickCount()) * 10000;
    FILETIME utc = {boot.LowPart, boot.HighPart}, local;
    FileTimeToLocalFileTime(&utc, &local);
    return AsTicks(local);
}

LONGLONG LocalNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    return AsTicks(time);
}

// "YYYY-MM-DD hh:mm:ss" as a local FILETIME value; -1 when it is no valid time.
LONGLONG ParseTimestamp(const std::string& text)
{
    SYSTEMTIME time = {};
    int year, month, day, hour, minute, second;
    if (sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return -1;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    FILETIME result;
    return SystemTimeToFileTime(&time, &result) ? AsTicks(result) : -1;
}

// The stored value as characters, read through the wide API so that exactly the stored
// characters come back.
std::string StoredTimestamp(DWORD* type)
{
    bool found;
    const std::wstring wide = ReadProductValueWide("RebootTimestamp", type, &found);
    EXPECT_TRUE(found) << "RebootTimestamp is missing";
    return std::string(wide.begin(), wide.end());
}

bool ProductKeyExists()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RebootTimestampTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteProductKey(); }
    void TearDown() override { DeleteProductKey(); }
};

TEST_F(RebootTimestampTest, StoresTheLocalBootTimeWithoutNul)
{
    // An older value stored with its NUL is replaced entirely.
    SetProductString("RebootTimestamp", "an older and longer value");

    const LONGLONG bootBefore = LocalBootTime();
    ASSERT_TRUE(RecordRebootTimestamp());
    const LONGLONG bootAfter = LocalBootTime();

    DWORD type = 0;
    const std::string text = StoredTimestamp(&type);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(19u, text.size()) << "19 characters and no NUL";
    EXPECT_EQ(std::string::npos, text.find('\0'));
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << text;

    const LONGLONG stored = ParseTimestamp(text);
    ASSERT_NE(-1, stored) << text;
    EXPECT_LE(stored, LocalNow()) << text;
    // The text holds whole seconds, so it lies up to a second before the exact boot time.
    EXPECT_GE(stored, bootBefore - 2 * kTicksPerSecond) << text;
    EXPECT_LE(stored, bootAfter + 2 * kTicksPerSecond) << text;
}

TEST_F(RebootTimestampTest, RecordsInQuickSuccessionAreEqual)
{
    SetProductDword("MultiUserMode", 0);  // the key exists
    ASSERT_TRUE(RecordRebootTimestamp());
    DWORD type;
    const std::string first = StoredTimestamp(&type);
    ASSERT_TRUE(RecordRebootTimestamp());
    const std::string second = StoredTimestamp(&type);
    if (first != second) {
        // Only the jitter of the tick count can move the boot time across a second boundary.
        const LONGLONG fraction = LocalBootTime() % kTicksPerSecond;
        EXPECT_TRUE(fraction < kTicksPerSecond / 20 || fraction > kTicksPerSecond - kTicksPerSecond / 20)
            << first << " then " << second;
        EXPECT_EQ(kTicksPerSecond, llabs(ParseTimestamp(second) - ParseTimestamp(first))) << first << " then " << second;
    }
}

TEST_F(RebootTimestampTest, MissingKeyGivesFalseAndIsNotCreated)
{
    ASSERT_FALSE(ProductKeyExists());
    EXPECT_FALSE(RecordRebootTimestamp());
    EXPECT_FALSE(ProductKeyExists());
}

} // namespace
