// The size texts of the Send Files dialog: every range of the table, its edges, and cutting.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "file_size_text.h"

namespace {

// Each size is rounded up to a whole unit, so 1025 bytes gives "2 K". LLONG_MAX gives 2^63 / 2^30
// = 8589934592 G. Sizes under 1024, negatives included, stay in bytes with an empty unit.
TEST(FormatFileSize, EachRangeRoundsUpToItsUnit)
{
    const struct {
        long long bytes;
        const char* text;
    } cases[] = {
        { 0, "0 " },
        { 1, "1 " },
        { -5, "-5 " },
        { LLONG_MIN, "-9223372036854775808 " },
        { 1023, "1023 " },
        { 1024, "1 K" },
        { 1025, "2 K" },
        { 6000, "6 K" },
        { 1048575, "1024 K" },
        { 1048576, "1 M" },
        { 1048577, "2 M" },
        { 1073741823, "1024 M" },
        { 1073741824, "1 G" },
        { 1073741825, "2 G" },
        { 5000000000LL, "5 G" },
        { LLONG_MAX, "8589934592 G" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Starting from "junk" makes a stale or unterminated result fail the comparison.
        char text[128] = "junk";
        EXPECT_EQ(text, FormatFileSize(text, sizeof text, c.bytes));
        EXPECT_STREQ(c.text, text);
    }
}

TEST(FormatFileSize, ASmallBufferIsCutAndTerminated)
{
    char text[4] = { 'x', 'x', 'x', 'x' };
    // 123456789 / 1048576 is about 117.7, rounded up to 118. Four bytes hold three characters and
    // the terminator.
    FormatFileSize(text, sizeof text, 123456789);   // "118 M"
    EXPECT_STREQ("118", text);
    char untouched = 'x';
    // With a size of zero, nothing may be written, not even a terminator.
    FormatFileSize(&untouched, 0, 5);
    EXPECT_EQ('x', untouched);
}

} // namespace
