// The verdict on the server's answer, and its texts.
#include "upload_verdict.h"

#include <stdarg.h>
#include <stdio.h>

#include "windows_error.h"

namespace {

// The two lines for an answer other than 200.
void DescribeRefusal(const UploadAnswer& answer, UploadVerdict& verdict)
{
    const long status = answer.status;
    verdict.statusLine = FormatUploadLine("Upload failed.  HTTP Result = '%lu'.", static_cast<unsigned long>(status));
    if (status == HTTP_STATUS_DENIED || status == HTTP_STATUS_FORBIDDEN) {
        verdict.detailLine = "Most likely your username or password was incorrect.";
    } else if (status >= 300 && status < 400) {
        verdict.detailLine =
            answer.location.empty()
                ? std::string("The server redirected the upload elsewhere; nothing was sent there.")
                : FormatUploadLine("The server redirected the upload to %s; nothing was sent there.", answer.location.c_str());
    } else if (!answer.statusText.empty()) {
        verdict.detailLine = FormatUploadLine("The server answered with status %ld (%s).", status, answer.statusText.c_str());
    } else {
        verdict.detailLine = FormatUploadLine("The server answered with status %ld.", status);
    }
}

} // namespace

UploadVerdict JudgeUploadAnswer(const UploadAnswer& answer)
{
    UploadVerdict verdict;
    if (answer.status <= 0) {
        // The whole body was sent and no answer came within the wait: the server may well have
        // the archive (one that takes it in slowly), so the texts do not call the upload failed.
        verdict.outcome = UploadOutcome::Unconfirmed;
        verdict.statusLine = "The server did not answer in time.";
        verdict.detailLine = FormatUploadLine("The whole archive had been sent, so the server may still have received the "
                                    "files. WININET error code %d, %s",
                                    ERROR_INTERNET_TIMEOUT, SystemErrorText(ERROR_INTERNET_TIMEOUT).c_str());
        verdict.exitCode = ERROR_INTERNET_TIMEOUT;
        return verdict;
    }
    if (answer.status != HTTP_STATUS_OK) {
        DescribeRefusal(answer, verdict);
        verdict.exitCode = static_cast<DWORD>(-answer.status);
        return verdict;
    }
    if (answer.reply == "OK\r\n" && !answer.tooLong) {
        verdict.outcome = UploadOutcome::Uploaded;
        verdict.statusLine = "Upload complete.";
        verdict.detailLine = FormatUploadLine("%llu bytes successfully uploaded.", answer.bytesSent);
        return verdict;
    }
    verdict.statusLine = "Upload failed.";
    verdict.detailLine = FormatUploadLine("Upload failed.  Servlet response = '%s'", answer.reply.c_str());
    verdict.exitCode = ERROR_INVALID_DATA;
    return verdict;
}

std::string FormatUploadLine(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}
