// UploadContext: what one UploadArchive call shares between the login dialog, the upload
// dialog and the upload worker; and UploadTuning, the transfer's chunk size and timeouts.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <string>

struct UploadJob;

// How the last upload of a call ended.
enum class UploadOutcome {
    NotRun,     // no upload was started
    Uploaded,   // the server answered 200 with "OK\r\n": the archive arrived whole
    Failed,     // the request or the server's answer failed (the dialog said why)
    Cancelled,  // the user cancelled it before the whole archive was handed over
    Unconfirmed,// the whole archive was handed over, but the user cancelled or the server did
                // not answer in time: the server may have received it
};

// One per UploadArchive call, kept in credential memory and wiped at its end (the password).
struct UploadContext {
    // Typed into the login dialog and kept for the next login of the same call only.
    char userName[128] = "";
    char password[128] = "";
    char locationCode[128] = "";
    const char* archivePath = nullptr;   // the caller's text
    char serverUrl[1024] = "";

    // The upload dialog (valid while it is shown) and the run it started.
    HWND dialog = nullptr;
    HWND progressBar = nullptr;
    HWND statusLine = nullptr;           // control 1016
    HWND detailLine = nullptr;           // control 1030
    HWND cancelButton = nullptr;
    UploadJob* job = nullptr;            // the running worker's job; see upload_worker.h
    HANDLE workerThread = nullptr;       // the running worker; null once it ended or was let go

    // The archive, held open for reading while the call runs; its size is below 4 GiB.
    HANDLE archiveFile = nullptr;
    DWORD archiveSize = 0;

    // From the server URL (PrepareConnection).
    INTERNET_PORT port = 0;
    std::string hostName;
    const char* verb = nullptr;          // "POST"
    const char* object = nullptr;        // "/SupportalServlet"
    bool secure = false;                 // https

    // The last upload's answer.
    char replyContentType[128] = "";
    long replyContentLength = -1;        // -1 when the reply had none
    long httpStatus = 0;
    UploadOutcome lastOutcome = UploadOutcome::NotRun;
};

// The transfer's piece size and the request's timeouts. A stall is judged by no progress for
// a timeout: each write hands over one piece, no larger than the link carried in about a
// second (a slow uplink stays at the smallest, which it carries well within the send timeout);
// and the wait for the answer allows, beyond the receive timeout, for the body bytes the system
// may still hold in its buffers to cross the slowest uplink served, and for the server to take
// in a large archive.
struct UploadTuning {
    DWORD chunkSize;              // archive bytes of the first and of the smallest write
    DWORD connectTimeoutMs;
    DWORD sendTimeoutMs;          // for one piece
    DWORD receiveTimeoutMs;       // for every read of the answer; the base of the answer's wait
    DWORD slowestUplink;          // bytes a second the answer's wait allows for buffered bytes
};

// The tuning in force; the defaults unless a test set others.
const UploadTuning& CurrentUploadTuning();
// Tests shorten the timeouts; nullptr restores the defaults.
void SetUploadTuning(const UploadTuning* tuning);
