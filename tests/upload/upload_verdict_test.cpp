// The verdict on the server's answer, without a network: every answer the servlet or a server
// in front of it can give, with the outcome and the dialog's two lines it must produce.
#include "upload_verdict.h"

#include <gtest/gtest.h>

namespace {

// Builds an answer whose bytesSent is always 10765, which is where the Uploaded row gets "10765
// bytes successfully uploaded."; statusText and location default to empty, the forms the 503 and
// 307 rows rely on.
UploadAnswer Answer(long status, const std::string& reply, bool tooLong = false, const std::string& statusText = "",
                    const std::string& location = "")
{
    UploadAnswer answer;
    answer.status = status;
    answer.reply = reply;
    answer.tooLong = tooLong;
    answer.statusText = statusText;
    answer.location = location;
    answer.bytesSent = 10765;
    return answer;
}

} // namespace

TEST(UploadVerdictTest, EveryAnswerHasItsOutcomeAndLines)
{
    // With tooLong set, 64 KiB of 'x' stands for a reply bigger than any line can show; its
    // expected detail is the 36-character prefix "Upload failed.  Servlet response = '" plus 219
    // x's, 255 characters in all, with no closing quote.
    const std::string longReply(64 * 1024, 'x');
    // One row per answer: the outcome, the dialog's two lines and the exit code. The code is 0 for
    // success, 13 for a 200 whose reply is anything but exactly "OK\r\n" with nothing after it,
    // and the negated HTTP status cast to DWORD otherwise; the 500 row shows a non-200 status
    // fails even with "OK\r\n" as its reply.
    const struct {
        const char* what;
        UploadAnswer answer;
        UploadOutcome outcome;
        const char* statusLine;
        std::string detailLine;
        DWORD exitCode;
    } cases[] = {
        { "200 with OK", Answer(200, "OK\r\n"), UploadOutcome::Uploaded, "Upload complete.",
          "10765 bytes successfully uploaded.", 0 },
        { "200 with another reply", Answer(200, "ERROR: no entity\r\n"), UploadOutcome::Failed, "Upload failed.",
          "Upload failed.  Servlet response = 'ERROR: no entity\r\n'", 13 },
        { "200 with OK but no line end", Answer(200, "OK"), UploadOutcome::Failed, "Upload failed.",
          "Upload failed.  Servlet response = 'OK'", 13 },
        { "200 with OK and more", Answer(200, "OK\r\nOK\r\n"), UploadOutcome::Failed, "Upload failed.",
          "Upload failed.  Servlet response = 'OK\r\nOK\r\n'", 13 },
        { "200 with an empty reply", Answer(200, ""), UploadOutcome::Failed, "Upload failed.",
          "Upload failed.  Servlet response = ''", 13 },
        { "200 with OK, then more than the reply buffer holds", Answer(200, "OK\r\n", true), UploadOutcome::Failed,
          "Upload failed.", "Upload failed.  Servlet response = 'OK\r\n'", 13 },
        { "200 with a reply longer than the line", Answer(200, longReply, true), UploadOutcome::Failed,
          "Upload failed.", "Upload failed.  Servlet response = '" + std::string(219, 'x'), 13 },
        { "401", Answer(401, "", false, "Unauthorized"), UploadOutcome::Failed, "Upload failed.  HTTP Result = '401'.",
          "Most likely your username or password was incorrect.", static_cast<DWORD>(-401) },
        { "403", Answer(403, ""), UploadOutcome::Failed, "Upload failed.  HTTP Result = '403'.",
          "Most likely your username or password was incorrect.", static_cast<DWORD>(-403) },
        { "302 with a location", Answer(302, "", false, "Found", "https://elsewhere.example/x"), UploadOutcome::Failed,
          "Upload failed.  HTTP Result = '302'.",
          "The server redirected the upload to https://elsewhere.example/x; nothing was sent there.",
          static_cast<DWORD>(-302) },
        { "307 without a location", Answer(307, ""), UploadOutcome::Failed, "Upload failed.  HTTP Result = '307'.",
          "The server redirected the upload elsewhere; nothing was sent there.", static_cast<DWORD>(-307) },
        { "500 with its text", Answer(500, "OK\r\n", false, "Internal Server Error"), UploadOutcome::Failed,
          "Upload failed.  HTTP Result = '500'.", "The server answered with status 500 (Internal Server Error).",
          static_cast<DWORD>(-500) },
        { "503 without text", Answer(503, ""), UploadOutcome::Failed, "Upload failed.  HTTP Result = '503'.",
          "The server answered with status 503.", static_cast<DWORD>(-503) },
    };
    // Every row goes through the same four checks, so SCOPED_TRACE adds the row's name to any
    // failure to show which case broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UploadVerdict verdict = JudgeUploadAnswer(c.answer);
        EXPECT_EQ(c.outcome, verdict.outcome);
        EXPECT_EQ(c.statusLine, verdict.statusLine);
        EXPECT_EQ(c.detailLine, verdict.detailLine);
        EXPECT_EQ(c.exitCode, verdict.exitCode);
    }
}

// No status line within the wait: the whole body had been sent, so the upload is not called
// failed, and the detail names the timeout's code and the system's text for it.
TEST(UploadVerdictTest, NoStatusLeavesTheUploadUnconfirmed)
{
    // Both 0 and -1 mean no status line arrived; each must give Unconfirmed rather than Failed,
    // with 12002 as the exit code.
    for (long status : { 0L, -1L }) {
        SCOPED_TRACE(status);
        const UploadVerdict verdict = JudgeUploadAnswer(Answer(status, ""));
        EXPECT_EQ(UploadOutcome::Unconfirmed, verdict.outcome);
        EXPECT_EQ("The server did not answer in time.", verdict.statusLine);
        const std::string start = "The whole archive had been sent, so the server may still have received the files. "
                                  "WININET error code 12002, ";
        EXPECT_EQ(start, verdict.detailLine.substr(0, start.size()));
        // The system's text for the code varies, so only its presence is checked: more than three
        // characters must follow the fixed start.
        EXPECT_GT(verdict.detailLine.size(), start.size() + 3) << "the system's text follows";
        EXPECT_EQ(12002u, verdict.exitCode);
    }
}
