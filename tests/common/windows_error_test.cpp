// CWindowsError: the code taken at construction, the formatted and cut context, the full
// message with the system's and WinINet's texts, and copying and throwing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "windows_error.h"

namespace {

// Tests CWindowsError against texts the test builds itself from FormatMessageA. The code must be
// the last error at construction and must not change afterwards. The context is printf-formatted
// and cut to 8191 characters. FullMessage joins "WIN32 API Error: ", the decimal code, two spaces,
// the trimmed system or WinINet text, a newline and the context. Each test reads and trims the raw
// text first and sets the last error just before constructing, so no call in between can change
// it; the buffer form of SystemErrorText, copies, throws and a virtual override are checked the
// same way.
std::string FormatMessageText(DWORD flags, HMODULE module, DWORD code)
{
    // 8192 bytes is the size handed to FormatMessageA below, so it never writes past this array.
    char text[8192];
    // IGNORE_INSERTS is always added because no argument list is passed, so any %1-style inserts
    // stay in the text as they are; language 0 lets the system choose.
    const DWORD length = FormatMessageA(flags | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0, text,
                                        sizeof text, nullptr);
    // FormatMessageA returns 0 when it has no text, so an unknown code gives an empty string,
    // which callers reject with ASSERT_FALSE.
    return std::string(text, length);
}

// The system's text for `code` as CWindowsError should show it: without its closing line end.
std::string ExpectedSystemText(const std::string& raw)
{
    std::string text = raw;
    // Strips every trailing newline, carriage return and space, not just one "\r\n": "abc \r\n"
    // becomes "abc", and an all-blank text becomes empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(WindowsErrorTest, TakesTheLastErrorAtConstruction)
{
    // The code is read in the constructor, so the value set here is what Code must return.
    SetLastError(ERROR_ACCESS_DENIED);
    const CWindowsError error("OpenClipboard() failed");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error.Code());

    // A later last error must not reach the already built object.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error.Code()) << "later errors do not reach it";

    // Zero is kept as zero, not replaced by some other code.
    SetLastError(0);
    EXPECT_EQ(0u, CWindowsError("no error").Code());
}

TEST(WindowsErrorTest, ContextIsFormattedPrintfStyle)
{
    // All objects are built before the loop, so formatting happens at construction. The third case
    // prints the largest DWORD with %lu, 42 as "2a" with %x and one percent sign from %%; the last
    // gives an empty context.
    const struct { std::string expected; CWindowsError error; } cases[] = {
        {"GlobalAlloc failed", CWindowsError("GlobalAlloc failed")},
        {"Unable to open C:\\x y\\z.txt (3 tries)", CWindowsError("Unable to open %s (%d tries)", "C:\\x y\\z.txt", 3)},
        {"code 4294967295, 0x2a, 100%", CWindowsError("code %lu, 0x%x, 100%%", 0xFFFFFFFFul, 42u)},
        {"", CWindowsError("%s", "")},
    };
    for (const auto& c : cases) {
        // Names the failing case, since all four share one EXPECT.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, c.error.Context());
    }
}

TEST(WindowsErrorTest, LongContextIsCutAt8191Characters)
{
    const std::string longText(10000, 'x');
    // The input is 10001 characters; Context keeps only the first 8191, so the "!" and the last
    // 1809 x's are dropped.
    const CWindowsError error("%s!", longText.c_str());
    EXPECT_EQ(std::string(8191, 'x'), error.Context());

    // Exactly 8191 characters is the boundary where nothing is cut.
    const std::string exact(8191, 'y');
    EXPECT_EQ(exact, CWindowsError("%s", exact.c_str()).Context()) << "8191 characters fit";
}

TEST(WindowsErrorTest, FullMessageWithTheSystemText)
{
    // The expected text comes from FormatMessageA directly, not through CWindowsError, so the
    // class is checked against the system.
    const std::string raw = FormatMessageText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED);
    // Stops the test if the system has no text here, since the comparisons below would then prove
    // nothing.
    ASSERT_FALSE(raw.empty());
    const std::string systemText = ExpectedSystemText(raw);

    SetLastError(ERROR_ACCESS_DENIED);
    const CWindowsError error("Opening %s failed", "the key");
    EXPECT_EQ(systemText, SystemErrorText(error.Code()));
    // The line end FormatMessageA puts after the text must be gone.
    EXPECT_NE('\n', SystemErrorText(error.Code()).back());
    // Worked: code 5 gives "WIN32 API Error: 5", two spaces, the trimmed text, "\n", then the
    // formatted "Opening the key failed".
    EXPECT_EQ("WIN32 API Error: 5  " + systemText + "\nOpening the key failed", error.FullMessage());
}

TEST(WindowsErrorTest, WinInetCodesUseWinInetsMessageTable)
{
    // WinINet's texts are in wininet.dll's own message table, so the module is loaded and read
    // with FORMAT_MESSAGE_FROM_HMODULE.
    HMODULE wininet = LoadLibraryA("wininet.dll");
    ASSERT_NE(nullptr, wininet);
    // For each code the expected text is whatever the loaded module holds, compared with what
    // SystemErrorText finds for it.
    for (DWORD code : {12007ul, 12029ul, 12002ul}) {
        SCOPED_TRACE(code);
        const std::string raw = FormatMessageText(FORMAT_MESSAGE_FROM_HMODULE, wininet, code);
        ASSERT_FALSE(raw.empty()) << "WinINet has a text for it";
        SetLastError(code);
        const CWindowsError error("InternetConnect failed");
        EXPECT_EQ(ExpectedSystemText(raw), SystemErrorText(error.Code()));
        // The code is printed in decimal, e.g. "WIN32 API Error: 12007  " followed by the WinINet
        // text.
        EXPECT_EQ("WIN32 API Error: " + std::to_string(code) + "  " + ExpectedSystemText(raw)
                      + "\nInternetConnect failed",
                  error.FullMessage());
    }
    FreeLibrary(wininet);
}

TEST(WindowsErrorTest, UnknownCodeGivesAnEmptyText)
{
    // Two codes with no text anywhere: SystemErrorText must give an empty string, not an error or
    // a placeholder.
    for (DWORD code : {0x2FFFFFFFul, 12999ul}) {
        SCOPED_TRACE(code);
        SetLastError(code);
        const CWindowsError error("ctx");
        EXPECT_EQ("", SystemErrorText(error.Code()));
        // With an empty text the two spaces still follow the code and the newline follows them
        // directly, e.g. "WIN32 API Error: 805306367  \nctx" for 0x2FFFFFFF.
        EXPECT_EQ("WIN32 API Error: " + std::to_string(code) + "  \nctx", error.FullMessage());
    }
}

// The form that writes into a buffer (used where nothing may be allocated) gives the same text,
// and an empty one, never a cut one, for an unknown code or a buffer too small for the text.
TEST(WindowsErrorTest, TheBufferFormGivesTheSameTextOrNone)
{
    const std::string raw = FormatMessageText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED);
    ASSERT_FALSE(raw.empty());
    const std::string expected = ExpectedSystemText(raw);
    const struct {
        DWORD code;
        DWORD size;
        std::string text;
    } cases[] = {
        {ERROR_ACCESS_DENIED, 256, expected},
        {0x2FFFFFFFul, 256, ""},
        {ERROR_ACCESS_DENIED, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " in " + std::to_string(c.size));
        // The array is always 256 bytes; only the size passed varies, so a short buffer is checked
        // without a smaller array.
        char text[256];
        // Pre-filling with 'x' makes any unwritten or unterminated buffer show up as x's in the
        // comparison.
        memset(text, 'x', sizeof text);
        // The returned length must equal the text's length, 0 whenever nothing is written; size 4
        // is far shorter than the text, so the expected result is empty rather than its first
        // three characters.
        const DWORD length = SystemErrorText(c.code, text, c.size);
        EXPECT_EQ(c.text, std::string(text));
        EXPECT_EQ(c.text.size(), length);
    }
}

TEST(WindowsErrorTest, CopiesKeepCodeAndContext)
{
    SetLastError(ERROR_PATH_NOT_FOUND);
    const CWindowsError original("first %d", 1);
    // The copy constructor must carry both the code and the formatted context.
    CWindowsError copy(original);
    EXPECT_EQ(original.Code(), copy.Code());
    EXPECT_EQ("first 1", copy.Context());

    SetLastError(ERROR_ACCESS_DENIED);
    // The target starts with another code and context, so assignment must overwrite both.
    CWindowsError assigned("second");
    assigned = original;
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), assigned.Code());
    EXPECT_EQ("first 1", assigned.Context());
    // Equal FullMessage shows nothing else held by the object differs after assignment.
    EXPECT_EQ(original.FullMessage(), assigned.FullMessage());
}

TEST(WindowsErrorTest, ThrownByValueAndCaughtByConstReference)
{
    bool caught = false;
    try {
        SetLastError(ERROR_ACCESS_DENIED);
        CWindowsError error("Unable to launch %s.", "hot-swap utility");
        SetLastError(ERROR_SUCCESS);  // calls between construction and throw must not matter
        // Throws a copy of error; the handler receives that copy, so the copy must keep the code
        // taken before the reset above.
        throw error;
    } catch (const CWindowsError& error) {
        caught = true;
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error.Code());
        EXPECT_EQ("Unable to launch hot-swap utility.", error.Context());
    }
    // Proves the handler ran; its EXPECTs would otherwise pass unseen.
    EXPECT_TRUE(caught);
}

// A subclass's FullMessage is the one a holder of a CWindowsError reference gets.
class TaggedError : public CWindowsError {
public:
    // Reads the last error at construction like any CWindowsError, so the test sets it before
    // throwing.
    TaggedError() : CWindowsError("tagged") {}
    // Prefixes the base message, so the expected text shows whether a call through a base
    // reference reached this override.
    std::string FullMessage() const override { return "tag: " + CWindowsError::FullMessage(); }
};

TEST(WindowsErrorTest, FullMessageIsVirtual)
{
    // An unknown code keeps the system text empty, so the expected string does not depend on the
    // machine's language.
    SetLastError(0x2FFFFFFF);
    try {
        throw TaggedError();
    } catch (const CWindowsError& caught) {
        // 0x2FFFFFFF printed in decimal is 805306367.
        EXPECT_EQ("tag: WIN32 API Error: 805306367  \ntagged", caught.FullMessage());
    }
}

} // namespace
