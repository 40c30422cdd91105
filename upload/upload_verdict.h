// What the server's answer to an upload means: from the status code and the reply read, the
// outcome and the dialog's two lines. Plain data in and out, no network: the worker judges
// every answer here.
#pragma once
#include <windows.h>

#include <string>

#include "printf_like.h"
#include "upload_context.h"

// The server's answer as the worker read it.
struct UploadAnswer {
    long status = 0;                    // the HTTP status code; 0 when no status line came in time
    std::string statusText;             // the status line's text, for a status other than 200
    std::string location;               // where a redirect pointed (3xx), or empty
    std::string reply;                  // the body of a 200 answer as read, at most the reply buffer
    bool tooLong = false;               // the body went on beyond the reply buffer
    unsigned long long bytesSent = 0;   // the request body's length
};

// The outcome and the dialog's two lines.
struct UploadVerdict {
    UploadOutcome outcome = UploadOutcome::Failed;
    std::string statusLine;
    std::string detailLine;
    DWORD exitCode = 0;                 // 0, a negated HTTP status, or a system error code
};

// 200 with exactly "OK\r\n" is the one answer that means the archive arrived whole. Any other
// 200 reply fails and is quoted; another status fails with the status (the credentials hint for
// 401 and 403, where a redirect pointed); no status at all leaves the outcome unconfirmed, as
// the whole body had been sent.
UploadVerdict JudgeUploadAnswer(const UploadAnswer& answer);

// A line of the upload dialog, formatted as printf does and cut at 255 characters.
std::string FormatUploadLine(const char* format, ...) PRINTF_LIKE(1, 2);
