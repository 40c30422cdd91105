// The upload worker: the request, the body written in chunks with its length announced in
// advance, the server's answer read into a bounded buffer, and the outcome in plain words.
#include "upload_worker.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "credential_memory.h"
#include "internet_library.h"
#include "multipart.h"
#include "tar_writer.h"
#include "upload_verdict.h"

// What the worker sends, and what it shares with the dialog.
struct UploadJob {
    // What the worker sends, copied from the context.
    std::string host;
    std::string verb;                     // "POST"
    std::string object;                   // "/SupportalServlet"
    INTERNET_PORT port = 0;
    bool secure = false;
    char userName[128] = "";
    char* password = nullptr;             // 128 bytes of credential memory, wiped and freed with the job
    char locationCode[128] = "";
    std::string archivePath;              // for the part's file name only
    HANDLE archive = INVALID_HANDLE_VALUE; // the job's own handle to the archive (see CreateUploadJob)
    DWORD archiveSize = 0;
    UploadTuning tuning = {};

    // Shared with the dialog: under `lock`.
    CRITICAL_SECTION lock;
    LONG references = 2;                  // the dialog's and the worker's
    HWND dialog = nullptr;                // null once the dialog stopped listening
    HANDLE cancelEvent = nullptr;         // manual reset
    HINTERNET request = nullptr;          // open request; Cancel closes it
    bool requestClosedByCancel = false;
    bool bodyMayHaveArrived = false;      // the whole body, tail included, was written before any Cancel
    std::string status;                   // the dialog's two lines
    std::string detail;
    unsigned rangeShift = 0;              // the bar counts bytes >> rangeShift
    DWORD barRange = 0;
    DWORD barPosition = 0;
    bool progressQueued = false;
    DWORD lastProgressPost = 0;

    // The outcome, written by the worker (under `lock`) before it posts WM_UPLOAD_DONE.
    DWORD exitCode = 0;                   // 0, a negated HTTP status, or a system error code
    UploadOutcome outcome = UploadOutcome::NotRun;
    long httpStatus = 0;
    char replyContentType[128] = "";
    long replyContentLength = -1;
    bool finished = false;

    UploadJob();
    ~UploadJob();
    UploadJob(const UploadJob&) = delete;
    UploadJob& operator=(const UploadJob&) = delete;
};

namespace {

const char kUserAgent[] = "VelmoraImaging/1.0";
const DWORD kMaxReply = 64 * 1024;       // more than any answer of the servlet
const unsigned kMaxRestarts = 3;         // on ERROR_INTERNET_FORCE_RETRY
const size_t kLineSize = 256;            // a credential header line is built in this much
const DWORD kProgressIntervalMs = 50;

// Which checks failed, in the security flags after a failure with the combined error mask.
const DWORD kFlagRevocationFailed = 0x00800000;
const DWORD kFlagInvalidAuthority = 0x01000000;
const DWORD kFlagInvalidName = 0x02000000;
const DWORD kFlagInvalidDate = 0x04000000;

// Pieces of the body grow from the smallest (the tuning's chunk size) up to this while the
// link takes them quickly: writes of 1 MiB send far faster under Wine than ones of 64 KiB.
const DWORD kLargestPiece = 1024 * 1024;
const ULONGLONG kPieceTargetMs = 1000;

const UploadTuning kDefaultTuning = {
    64 * 1024,   // the smallest piece: a link of 2 KB/s carries it well within the send timeout
    30000,
    60000,
    120000,
    2048,
};

// The most body bytes the system may still hold in its buffers when the last write returns
// (socket send buffers grow to a few MiB), and how fast a server takes in an archive before it
// answers: the answer's wait allows for both.
const unsigned long long kMaxBufferedBody = 4ULL << 20;
const unsigned long long kServerBytesPerSecond = 16ULL << 20;
const unsigned long long kMaxAnswerWaitMs = 4ULL * 3600 * 1000;
const UploadTuning* g_tuning = nullptr;

// WinINet's calls. Only reached once RunUpload has loaded the library (every handle comes from
// it, so a job that never had one closes nothing).
const InternetCalls& Net()
{
    return *InternetLibrary();
}

// Closes a WinINet handle.
struct InternetHandle {
    HINTERNET handle = nullptr;
    ~InternetHandle()
    {
        if (handle)
            Net().closeHandle(handle);
    }
};

class Lock {
public:
    explicit Lock(UploadJob* job) : m_lock(&job->lock) { EnterCriticalSection(m_lock); }
    ~Lock() { LeaveCriticalSection(m_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

// Posts `message` to the dialog while it listens. Call with the lock held.
void PostLocked(UploadJob* job, UINT message, WPARAM wParam)
{
    if (job->dialog)
        PostMessageA(job->dialog, message, wParam, 0);
}

void SetTexts(UploadJob* job, const std::string& status, const std::string& detail)
{
    Lock lock(job);
    job->status = status;
    job->detail = detail;
    PostLocked(job, WM_UPLOAD_TEXTS, 0);
}

// The bar runs over `total` bytes; the range of a progress bar is a signed 32-bit number, so
// totals of 2 GiB and more are counted in larger units.
void StartBar(UploadJob* job, unsigned long long total)
{
    Lock lock(job);
    job->rangeShift = 0;
    while ((total >> job->rangeShift) > 0x7FFFFFFF)
        ++job->rangeShift;
    job->barRange = static_cast<DWORD>(total >> job->rangeShift);
    job->barPosition = 0;
    job->progressQueued = true;
    PostLocked(job, WM_UPLOAD_PROGRESS, 0);
}

// Moves the bar; one progress message waits in the queue at a time, and the dialog repaints
// the bar at most every kProgressIntervalMs (a repaint costs more than sending a chunk).
void MoveBar(UploadJob* job, unsigned long long position, bool now = false)
{
    Lock lock(job);
    job->barPosition = static_cast<DWORD>(position >> job->rangeShift);
    const DWORD tick = GetTickCount();
    if (!job->progressQueued && (now || tick - job->lastProgressPost >= kProgressIntervalMs)) {
        job->lastProgressPost = tick;
        job->progressQueued = true;
        PostLocked(job, WM_UPLOAD_PROGRESS, 0);
    }
}

// Reports the failed WinINet call `operation` with `code` as "WININET error code %d, <text>"
// under "Upload failed in operation: <operation>", and returns the code.
DWORD Fail(UploadJob* job, const char* operation, DWORD code)
{
    const std::string text = SystemErrorText(code);
    const std::string detail = text.empty() ? FormatUploadLine("WININET error code %d", static_cast<int>(code))
                                            : FormatUploadLine("WININET error code %d, %s", static_cast<int>(code), text.c_str());
    SetTexts(job, FormatUploadLine("Upload failed in operation: %s", operation), detail);
    return code;
}

// The last WinINet call failed: reports it and returns its code.
DWORD FailLast(UploadJob* job, const char* operation)
{
    return Fail(job, operation, GetLastError());
}

bool SendAll(HINTERNET request, const char* data, DWORD count)
{
    while (count > 0) {
        DWORD written = 0;
        if (!Net().writeFile(request, data, count, &written))
            return false;
        if (written == 0) {
            SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}

// A header of the answer as text, whatever its length up to kMaxReply; empty when it has none
// or it cannot be read.
std::string QueryText(HINTERNET request, DWORD info)
{
    std::vector<char> text(1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length = static_cast<DWORD>(text.size());
        if (Net().queryInfo(request, info, text.data(), &length, nullptr))
            return std::string(text.data(), length < text.size() ? length : text.size() - 1);
        // Too small: `length` is the size needed, in bytes.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length <= text.size() || length > kMaxReply)
            break;
        text.resize(length + 1);
    }
    return std::string();
}

// Each line is built in credential memory, handed to WinINet (which keeps its own copy in the
// request) and wiped; the stack the call converted it through is wiped after it.
bool AddAuthHeaders(HINTERNET request, UploadJob* job)
{
    CredentialBlock<char[kLineSize]> line;
    if (!line) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const struct {
        const char* name;
        const char* value;
    } headers[] = {
        { "Username: ", job->userName },
        { "Password: ", job->password },
        { "Entity: ", job->locationCode },
    };
    for (const auto& header : headers) {
        char* text = *line.get();
        lstrcpynA(text, header.name, kLineSize);
        const size_t used = strlen(text);
        lstrcpynA(text + used, header.value, static_cast<int>(kLineSize - used));
        Net().addRequestHeaders(request, text, static_cast<DWORD>(-1),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA);
        SecureZeroMemory(text, kLineSize);
        WipeSpentStack();
    }
    return true;
}

// Gives the job the verdict on the server's answer and returns its exit code.
DWORD Conclude(UploadJob* job, const UploadVerdict& verdict)
{
    SetTexts(job, verdict.statusLine, verdict.detailLine);
    Lock lock(job);
    job->outcome = verdict.outcome;
    return verdict.exitCode;
}

// The whole body was sent and no status came within the wait.
DWORD NoAnswerInTime(UploadJob* job)
{
    return Conclude(job, JudgeUploadAnswer(UploadAnswer()));
}

// The next piece's size after `bytes` took `elapsedMs` to hand over: what the link carried in
// about kPieceTargetMs at that pace, at most twice the last piece, within [smallest, largest].
// A fast link soon writes large pieces (each write has a fixed cost under Wine); a slow one
// stays at the smallest, which it carries well within the send timeout.
DWORD NextPieceSize(DWORD bytes, ULONGLONG elapsedMs, DWORD smallest, DWORD largest)
{
    unsigned long long next = 2ULL * bytes;
    if (elapsedMs > 0) {
        const unsigned long long paced = bytes * kPieceTargetMs / elapsedMs;
        if (paced < next)
            next = paced;
    }
    if (next > largest)
        next = largest;
    return static_cast<DWORD>(next < smallest ? smallest : next);
}

// How long to wait for the answer after the last write of a body of `total` bytes: the receive
// timeout, plus the time the slowest uplink served needs for what may still be buffered, plus
// the time the server needs to take in the archive.
DWORD AnswerWaitMs(const UploadTuning& tuning, unsigned long long total)
{
    const unsigned long long buffered = total < kMaxBufferedBody ? total : kMaxBufferedBody;
    const unsigned long long slowest = tuning.slowestUplink > 0 ? tuning.slowestUplink : 1;
    const unsigned long long wait =
        tuning.receiveTimeoutMs + buffered * 1000 / slowest + total * 1000 / kServerBytesPerSecond;
    return static_cast<DWORD>(wait < kMaxAnswerWaitMs ? wait : kMaxAnswerWaitMs);
}

// Sends the request with its body: the part head, the archive read in chunks from its file,
// the part tail. Restarts on the library's force-retry code a few times. 0 when the request
// was sent and the answer's head has arrived; otherwise the failure was reported.
DWORD SendRequest(UploadJob* job, HINTERNET request, HANDLE archive, const std::string& head,
                  const std::string& tail, DWORD total)
{
    const DWORD largest = job->tuning.chunkSize > kLargestPiece ? job->tuning.chunkSize : kLargestPiece;
    std::unique_ptr<char[]> chunk(new char[largest]);
    for (unsigned restarts = 0;; ++restarts) {
        StartBar(job, total);
        INTERNET_BUFFERSA buffers = {};
        buffers.dwStructSize = sizeof buffers;
        buffers.dwBufferTotal = total;
        if (!Net().sendRequestEx(request, &buffers, nullptr, 0, 0)) {
            const DWORD code = GetLastError();
            DWORD flags = 0;
            DWORD length = sizeof flags;
            Net().queryOption(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &length);
            const std::string certificate = DescribeCertificateError(code, flags, job->host);
            if (certificate.empty())
                return Fail(job, "HttpSendRequestEx()", code);
            SetTexts(job, "Upload failed in operation: HttpSendRequestEx()", certificate);
            return code;
        }
        if (IsUploadCancelled(job))
            return ERROR_CANCELLED;
        if (!SendAll(request, head.data(), static_cast<DWORD>(head.size())))
            return FailLast(job, "HttpSendRequestEx()");
        unsigned long long sent = head.size();
        MoveBar(job, sent);

        // Read at explicit offsets: the handle is a duplicate whose file position other handles
        // to the same open file share.
        DWORD remaining = job->archiveSize;
        DWORD piece = job->tuning.chunkSize;
        while (remaining > 0) {
            const DWORD wanted = remaining < piece ? remaining : piece;
            DWORD got = 0;
            const bool read = ReadAt(archive, job->archiveSize - remaining, chunk.get(), wanted, got);
            if (!read || got != wanted) {
                const DWORD code = read ? ERROR_HANDLE_EOF : GetLastError();
                SetTexts(job, "Upload failed.", "The archive cannot be read: " + (SystemErrorText(code)));
                return code;
            }
            const ULONGLONG started = GetTickCount64();
            if (!SendAll(request, chunk.get(), got))
                return FailLast(job, "HttpSendRequestEx()");
            piece = NextPieceSize(got, GetTickCount64() - started, job->tuning.chunkSize, largest);
            remaining -= got;
            sent += got;
            MoveBar(job, sent);
            if (IsUploadCancelled(job))
                return ERROR_CANCELLED;
        }
        if (!SendAll(request, tail.data(), static_cast<DWORD>(tail.size())))
            return FailLast(job, "HttpSendRequestEx()");
        {
            // Only now can the server have the whole body. A Cancel that came while the last
            // piece or the tail was still being written stopped the upload before that (Cancel
            // takes the same lock, so it comes either before this or after).
            Lock lock(job);
            if (IsUploadCancelled(job))
                return ERROR_CANCELLED;
            job->bodyMayHaveArrived = true;
        }
        MoveBar(job, total, true);
        SetTexts(job, "Waiting for response.", "");
        DWORD answerWait = AnswerWaitMs(job->tuning, total);
        Net().setOption(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &answerWait, sizeof answerWait);
        if (Net().endRequest(request, nullptr, 0, 0)) {
            // The rest of the answer comes at once or the server stalls.
            DWORD receive = job->tuning.receiveTimeoutMs;
            Net().setOption(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
            return 0;
        }
        const DWORD code = GetLastError();
        if (IsUploadCancelled(job))
            return ERROR_CANCELLED;
        if (code == ERROR_INTERNET_TIMEOUT)
            return NoAnswerInTime(job);
        if (code != ERROR_INTERNET_FORCE_RETRY || restarts >= kMaxRestarts)
            return Fail(job, "HttpSendRequestEx()", code);
    }
}

// Reads the answer's body, at most kMaxReply bytes, into `reply`; `tooLong` when there was
// more. 0, or the code of the failure it reported.
DWORD ReadReply(UploadJob* job, HINTERNET request, long contentLength, std::string& reply, bool& tooLong)
{
    const DWORD expected = contentLength >= 0 && static_cast<unsigned long>(contentLength) <= kMaxReply
                               ? static_cast<DWORD>(contentLength)
                               : kMaxReply;
    StartBar(job, expected);
    std::vector<char> buffer(kMaxReply);
    DWORD used = 0;
    while (used < kMaxReply) {
        DWORD got = 0;
        if (!Net().readFile(request, &buffer[used], kMaxReply - used, &got))
            return FailLast(job, "InternetReadFile()");
        if (got == 0)
            break;
        used += got;
        MoveBar(job, used);
    }
    tooLong = false;
    if (used == kMaxReply) {
        char extra;
        DWORD got = 0;
        tooLong = Net().readFile(request, &extra, 1, &got) && got > 0;
    }
    reply.assign(buffer.data(), used);
    return 0;
}

// Signals the cancel event and closes the open request. The worker checks the event after
// every call and never uses the request again once it is set; a call in progress fails (on
// Windows) or ends at its timeout (under Wine). Call with the lock held.
void CancelLocked(UploadJob* job)
{
    SetEvent(job->cancelEvent);
    if (job->request && !job->requestClosedByCancel) {
        job->requestClosedByCancel = true;
        Net().closeHandle(job->request);
    }
}

// Closes the request unless Cancel did.
void CloseRequest(UploadJob* job)
{
    Lock lock(job);
    if (job->request && !job->requestClosedByCancel)
        Net().closeHandle(job->request);
    job->request = nullptr;
}

// Closes the job's request when it goes out of scope, before the connection above it.
struct RequestCloser {
    UploadJob* job;
    ~RequestCloser() { CloseRequest(job); }
};

// The request's timeouts, its certificate error mask and its headers. 0, or the code of the
// failure it reported.
DWORD PrepareRequest(UploadJob* job, HINTERNET request, const std::string& boundary)
{
    // Timeouts belong on the request handle (one on the session is not honoured), so that a
    // server that stops answering cannot hold the upload.
    const DWORD timeouts[][2] = {
        { INTERNET_OPTION_CONNECT_TIMEOUT, job->tuning.connectTimeoutMs },
        { INTERNET_OPTION_SEND_TIMEOUT, job->tuning.sendTimeoutMs },
        { INTERNET_OPTION_RECEIVE_TIMEOUT, job->tuning.receiveTimeoutMs },
    };
    for (const auto& timeout : timeouts) {
        DWORD value = timeout[1];
        Net().setOption(request, timeout[0], &value, sizeof value);
    }
    // With this mask the security flags name every certificate check that failed.
    DWORD errorMask = INTERNET_ERROR_MASK_COMBINED_SEC_CERT;
    Net().setOption(request, INTERNET_OPTION_ERROR_MASK, &errorMask, sizeof errorMask);

    const DWORD merge = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA;
    if (!Net().addRequestHeaders(request, "Connection: Keep-Alive", static_cast<DWORD>(-1), merge)
        || !Net().addRequestHeaders(request, "Cache-Control: no-cache", static_cast<DWORD>(-1), merge))
        return FailLast(job, "HttpAddRequestHeaders()");
    if (!AddAuthHeaders(request, job))
        return FailLast(job, "HttpAddRequestHeaders()");
    const std::string contentType = "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
    if (!Net().addRequestHeaders(request, contentType.c_str(), static_cast<DWORD>(-1),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
        return FailLast(job, "HttpAddRequestHeaders()");
    return 0;
}

// Reads the server's answer to the sent request into `answer`: the status, and for 200 the
// reply, for another status its text and where a redirect pointed. 0, or the code of the
// failure it reported.
DWORD ReadAnswer(UploadJob* job, HINTERNET request, UploadAnswer& answer)
{
    DWORD infoError = 0;
    char info[2048];
    DWORD infoLength = 2047;
    if (!Net().getLastResponseInfo(&infoError, info, &infoLength))
        return FailLast(job, "InternetGetLastResponseInfo()");
    StartBar(job, 0);
    SetTexts(job, "Waiting for response.", "");

    char statusText[2048];
    DWORD statusLength = sizeof statusText;
    if (!Net().queryInfo(request, HTTP_QUERY_STATUS_CODE, statusText, &statusLength, nullptr))
        return FailLast(job, "HttpQueryInfo(STATUS_CODE)");
    answer.status = strtol(statusText, nullptr, 10);
    {
        Lock lock(job);
        job->httpStatus = answer.status;
    }
    if (answer.status > 0 && answer.status != HTTP_STATUS_OK) {
        answer.statusText = QueryText(request, HTTP_QUERY_STATUS_TEXT);
        if (answer.status >= 300 && answer.status < 400)
            answer.location = QueryText(request, HTTP_QUERY_LOCATION);
    } else if (answer.status == HTTP_STATUS_OK) {
        // The answer's headers only inform (the body decides): a type longer than the buffer is
        // kept cut, and a header that cannot be read counts as missing. The length may be
        // missing (a chunked answer), or anything: it only sizes the bar.
        const std::string type = QueryText(request, HTTP_QUERY_CONTENT_TYPE);
        long contentLength = -1;
        const std::string lengthText = QueryText(request, HTTP_QUERY_CONTENT_LENGTH);
        if (!lengthText.empty()) {
            char* end = nullptr;
            const long length = strtol(lengthText.c_str(), &end, 10);
            if (end != lengthText.c_str() && *end == '\0' && length >= 0)
                contentLength = length;
        }
        {
            Lock lock(job);
            lstrcpynA(job->replyContentType, type.c_str(), sizeof job->replyContentType);
            job->replyContentLength = contentLength;
        }
        const DWORD read = ReadReply(job, request, contentLength, answer.reply, answer.tooLong);
        if (read != 0)
            return read;
    }
    // A status of 0 or less: no status line came within the wait.
    return IsUploadCancelled(job) ? ERROR_CANCELLED : 0;
}

// The request and its answer. Returns the exit code; the texts and outcome are in the job.
DWORD RunUpload(UploadJob* job)
{
    StartBar(job, 0);
    const std::string boundary = MakeBoundary();
    if (boundary.empty()) {
        SetTexts(job, "Upload failed.", "The system could not make a unique boundary for the request.");
        return ERROR_GEN_FAILURE;
    }
    const std::string head = BuildPartHead(boundary, job->archivePath.c_str(), job->archiveSize);
    const std::string tail = BuildPartTail(boundary);
    const unsigned long long total = head.size() + tail.size() + static_cast<unsigned long long>(job->archiveSize);
    if (total > 0xFFFFFFFFULL) {
        SetTexts(job, "Upload failed.", "The archive is too large to upload.");
        return ERROR_FILE_TOO_LARGE;
    }
    if (IsUploadCancelled(job))
        return ERROR_CANCELLED;

    std::string missing;
    if (!InternetLibrary(&missing)) {
        const DWORD code = GetLastError();
        SetTexts(job, "Upload failed.", missing);
        return code;
    }
    InternetHandle internet;
    internet.handle = Net().open(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet.handle)
        return FailLast(job, "InternetOpen()");
    if (IsUploadCancelled(job))
        return ERROR_CANCELLED;

    InternetHandle connection;
    connection.handle = Net().connect(internet.handle, job->host.c_str(), job->port, nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP,
                                      INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES
                                          | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_FORMS_SUBMIT,
                                      0);
    if (!connection.handle)
        return FailLast(job, "InternetConnect()");
    if (IsUploadCancelled(job))
        return ERROR_CANCELLED;

    // The certificate is checked in full (authority, name, dates); a redirect is not followed,
    // so the credentials never go anywhere but the chosen server.
    const char* acceptTypes[] = { "text/plain", "text/html", nullptr };
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI
                  | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES
                  | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (job->secure)
        flags |= INTERNET_FLAG_SECURE;
    HINTERNET request = Net().openRequest(connection.handle, job->verb.c_str(), job->object.c_str(), "HTTP/1.1", nullptr,
                                          acceptTypes, flags, 0);
    if (!request)
        return FailLast(job, "HttpOpenRequest()");
    {
        Lock lock(job);
        job->request = request;
    }
    RequestCloser closer = { job };
    // From here on `request` is job->request: Cancel may close it.
    if (IsUploadCancelled(job))
        return ERROR_CANCELLED;

    const DWORD prepared = PrepareRequest(job, request, boundary);
    if (prepared != 0)
        return prepared;
    if (IsUploadCancelled(job))
        return ERROR_CANCELLED;

    const DWORD sent = SendRequest(job, request, job->archive, head, tail, static_cast<DWORD>(total));
    if (sent != 0)
        return sent;
    if (IsUploadCancelled(job))
        return ERROR_CANCELLED;

    UploadAnswer answer;
    answer.bytesSent = total;
    const DWORD read = ReadAnswer(job, request, answer);
    if (read != 0)
        return read;
    return Conclude(job, JudgeUploadAnswer(answer));
}

} // namespace

UploadJob::UploadJob()
{
    InitializeCriticalSection(&lock);
}

UploadJob::~UploadJob()
{
    FreeCredentialMemory(password);
    if (archive != INVALID_HANDLE_VALUE)
        CloseHandle(archive);
    if (cancelEvent)
        CloseHandle(cancelEvent);
    DeleteCriticalSection(&lock);
}

const UploadTuning& CurrentUploadTuning()
{
    return g_tuning ? *g_tuning : kDefaultTuning;
}

void SetUploadTuning(const UploadTuning* tuning)
{
    g_tuning = tuning;
}

UploadJob* CreateUploadJob(const UploadContext& context, HWND dialog)
{
    UploadJob* job = new UploadJob();
    job->dialog = dialog;
    job->host = context.hostName;
    job->verb = context.verb ? context.verb : "";
    job->object = context.object ? context.object : "";
    job->port = context.port;
    job->secure = context.secure;
    memcpy(job->userName, context.userName, sizeof job->userName);
    job->password = static_cast<char*>(AllocateCredentialMemory(sizeof context.password));
    if (job->password)
        memcpy(job->password, context.password, sizeof context.password);
    memcpy(job->locationCode, context.locationCode, sizeof job->locationCode);
    job->archivePath = context.archivePath ? context.archivePath : "";
    job->archiveSize = context.archiveSize;
    // The error of the call that failed, taken at once: the calls after it set their own.
    DWORD error = ERROR_SUCCESS;
    if (context.archiveFile && context.archiveFile != INVALID_HANDLE_VALUE) {
        if (!DuplicateHandle(GetCurrentProcess(), context.archiveFile, GetCurrentProcess(), &job->archive, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            error = GetLastError();
            job->archive = INVALID_HANDLE_VALUE;
        }
    } else {
        job->archive = CreateFileA(job->archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (job->archive == INVALID_HANDLE_VALUE)
            error = GetLastError();
    }
    job->tuning = CurrentUploadTuning();
    if (job->tuning.chunkSize == 0)
        job->tuning.chunkSize = kDefaultTuning.chunkSize;
    if (job->tuning.slowestUplink == 0)
        job->tuning.slowestUplink = kDefaultTuning.slowestUplink;
    job->cancelEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!job->cancelEvent && error == ERROR_SUCCESS)
        error = GetLastError();
    if (!job->password && error == ERROR_SUCCESS)
        error = ERROR_NOT_ENOUGH_MEMORY;
    // The request's target comes from PrepareConnection.
    if ((job->host.empty() || job->verb.empty() || job->object.empty()) && error == ERROR_SUCCESS)
        error = ERROR_INVALID_PARAMETER;
    if (error != ERROR_SUCCESS) {
        delete job;
        SetLastError(error);
        return nullptr;
    }
    return job;
}

void ReleaseUploadJob(UploadJob* job)
{
    if (job && InterlockedDecrement(&job->references) == 0)
        delete job;
}

void CancelUpload(UploadJob* job)
{
    Lock lock(job);
    CancelLocked(job);
}

bool IsUploadCancelled(UploadJob* job)
{
    return WaitForSingleObject(job->cancelEvent, 0) == WAIT_OBJECT_0;
}

namespace {

// The two lines for an upload that ended by Cancel: "Upload aborted." while the server cannot
// have the whole archive yet, otherwise words that say it may have received the files. Call
// with the lock held.
void DescribeCancelledLocked(const UploadJob* job, std::string& statusLine, std::string& detailLine)
{
    if (!job->bodyMayHaveArrived) {
        statusLine = "Upload aborted.";
        detailLine.clear();
        return;
    }
    statusLine = "Upload cancelled before the server answered.";
    detailLine = "The whole archive had been sent, so the server may still have received the files.";
}

// The job's end as it stands. Call with the lock held, once the worker finished.
UploadEnd EndLocked(const UploadJob* job)
{
    UploadEnd end;
    end.outcome = job->outcome;
    end.statusLine = job->status;
    end.detailLine = job->detail;
    end.exitCode = job->exitCode;
    end.httpStatus = job->httpStatus;
    end.replyContentType = job->replyContentType;
    end.replyContentLength = job->replyContentLength;
    return end;
}

} // namespace

DWORD WINAPI UploadWorker(void* parameter)
{
    UploadJob* job = static_cast<UploadJob*>(parameter);
    DWORD exitCode;
    try {
        exitCode = RunUpload(job);
    } catch (...) {
        // Out of memory, most likely; nothing else here throws.
        exitCode = ERROR_NOT_ENOUGH_MEMORY;
        try {
            SetTexts(job, "Upload failed.", (SystemErrorText(exitCode)));
        } catch (...) {
        }
    }
    CloseRequest(job);
    {
        Lock lock(job);
        // A Cancel that comes after the server confirmed the archive does not undo it.
        if (IsUploadCancelled(job) && job->outcome != UploadOutcome::Uploaded) {
            DescribeCancelledLocked(job, job->status, job->detail);
            job->outcome = job->bodyMayHaveArrived ? UploadOutcome::Unconfirmed : UploadOutcome::Cancelled;
        } else if (job->outcome == UploadOutcome::NotRun) {
            job->outcome = UploadOutcome::Failed;
        }
        job->exitCode = exitCode;
        job->finished = true;
        PostLocked(job, WM_UPLOAD_DONE, exitCode);
    }
    ReleaseUploadJob(job);
    return exitCode;
}

UploadProgress TakeUploadProgress(UploadJob* job)
{
    Lock lock(job);
    job->progressQueued = false;
    UploadProgress progress;
    progress.range = job->barRange;
    progress.position = job->barPosition;
    return progress;
}

void GetUploadTexts(UploadJob* job, std::string& statusLine, std::string& detailLine)
{
    Lock lock(job);
    statusLine = job->status;
    detailLine = job->detail;
}

UploadEnd LetGoOfUpload(UploadJob* job)
{
    UploadEnd end;
    {
        Lock lock(job);
        job->dialog = nullptr;
        if (job->finished) {
            end = EndLocked(job);
        } else {
            CancelLocked(job);
            DescribeCancelledLocked(job, end.statusLine, end.detailLine);
            end.outcome = job->bodyMayHaveArrived ? UploadOutcome::Unconfirmed : UploadOutcome::Cancelled;
            end.exitCode = ERROR_CANCELLED;
        }
    }
    ReleaseUploadJob(job);
    return end;
}

std::string DescribeCertificateError(DWORD error, DWORD flags, const std::string& host)
{
    switch (error) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        break;
    default:
        return std::string();
    }
    std::vector<std::string> reasons;
    if (error == ERROR_INTERNET_INVALID_CA || (flags & kFlagInvalidAuthority))
        reasons.push_back("it was not issued by a trusted certificate authority");
    if (error == ERROR_INTERNET_SEC_CERT_CN_INVALID || (flags & kFlagInvalidName))
        reasons.push_back("it was issued for another host name");
    if (error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || (flags & kFlagInvalidDate))
        reasons.push_back("it has expired or is not yet valid");
    if (error == ERROR_INTERNET_SEC_CERT_REVOKED)
        reasons.push_back("it has been revoked");
    if (error == ERROR_INTERNET_SEC_INVALID_CERT)
        reasons.push_back("it is not a valid certificate");
    if (error == ERROR_INTERNET_SEC_CERT_NO_REV || error == ERROR_INTERNET_SEC_CERT_REV_FAILED
        || (flags & kFlagRevocationFailed))
        reasons.push_back("whether it was revoked could not be checked");
    std::string why;
    for (size_t i = 0; i < reasons.size(); ++i)
        why += (i == 0 ? "" : i + 1 == reasons.size() ? ", and " : ", ") + reasons[i];
    if (why.empty())
        why = "it did not pass the system's checks";
    char text[1024];
    snprintf(text, sizeof text, "The certificate of the server %s was refused: %s (WININET error code %lu).",
             host.c_str(), why.c_str(), static_cast<unsigned long>(error));
    return text;
}
