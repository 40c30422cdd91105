// Uploads to the reference receiver on the loopback, read by its own multipart parser: the
// request line and headers, the part's raw head and tail bytes, the announced length equal to
// the body, the part's MD5 equal to the archive's, a fresh boundary each run, no chunked
// encoding; then the verdict for each kind of answer, a reset, a stall with Cancel, a timeout,
// a slow uplink (the bar moving while it takes the body) and a 1 GiB archive.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive_saving.h"
#include "host_command.h"
#include "modal_driver.h"
#include "multipart.h"
#include "product_registry.h"
#include "receiver.h"
#include "resource.h"
#include "tar_writer.h"
#include "test_files.h"
#include "upload_dialog.h"
#include "upload_driver.h"
#include "upload_fixtures.h"

namespace {

// Collects nothing: the archives here are made without a dialog.
class QuietSink : public ArchiveSink {
public:
    bool Cancelled() override { return false; }
    void Started(unsigned long long) override {}
    void Written(unsigned long long, const std::string&) override {}
};

std::string Sha256Hex(const std::string& text)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string hex;
    if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)
        && CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)
        && CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0)) {
        BYTE digest[32];
        DWORD length = sizeof digest;
        if (CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
            for (DWORD i = 0; i < length; ++i) {
                char pair[3];
                snprintf(pair, sizeof pair, "%02x", digest[i]);
                hex += pair;
            }
        }
    }
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    return hex;
}

// The body's length for an archive of `size` bytes at `path`: its head with a boundary of 44
// characters, the archive, the tail of 52 bytes.
unsigned long long BodyLength(const std::string& path, unsigned long long size)
{
    const std::string boundary(44, 'x');
    return BuildPartHead(boundary, path.c_str(), size).size() + size + BuildPartTail(boundary).size();
}

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteProductKey();
        CreateFolders(m_folder / "work");
        m_first = m_folder / "first report.xml";
        m_second = m_folder / "second.log";
        WriteFileOfSize(m_first, 30000, 1);
        WriteFileOfSize(m_second, 777, 2);
        QuietSink sink;
        ASSERT_EQ(ArchiveStatus::Created,
                  WriteUploadArchive(m_archive.c_str(), { m_first, m_second }, sink, 10240).status);
    }
    void TearDown() override
    {
        DeleteProductKey();
        SetUploadTuning(nullptr);
    }

    // A sparse archive of `size` (e.g. "1G") in place of the packed one.
    void MakeSparseArchive(const char* size)
    {
        DeleteFileA(m_archive.c_str());
        RunHostCommand(std::string("truncate -s ") + size + " " + ShellQuote(UnixPath(m_archive)));
    }

    LoginInput Login() const { return { "anna", m_password, "4711", "" }; }

    TempFolder m_folder{ "upload" };
    std::string m_archive = m_folder / "work\\SupportalUpload.tar";
    std::string m_first, m_second;
    std::string m_password = "Pa\\ss \"w\xE9rd\"";
};

} // namespace

TEST_F(UploadTest, TheRequestIsWhatTheServletAccepts)
{
    Receiver receiver("--password-sha256 " + Sha256Hex(m_password));
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url() + "/ignored/path?x=1");

    const UploadRun run = RunUploadArchive(m_archive, { Login() });

    ASSERT_EQ(1u, run.uploads.size());
    const UploadSeen& upload = run.uploads[0];
    const unsigned long long archiveSize = FileSize(m_archive);
    const unsigned long long total = BodyLength(m_archive, archiveSize);
    EXPECT_EQ("Upload complete.", upload.status);
    EXPECT_EQ(std::to_string(total) + " bytes successfully uploaded.", upload.detail);
    EXPECT_EQ("Close", upload.button);
    EXPECT_EQ(UploadArchiveStatus::LoginClosed, run.result.status);
    EXPECT_EQ(UploadOutcome::Uploaded, run.result.lastUpload);
    EXPECT_EQ(1u, run.result.uploadsCompleted);

    ASSERT_EQ(1, receiver.Requests());
    ASSERT_TRUE(receiver.WaitForReceipts(1));
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ("true", receipt["accepted"]) << receipt["refused"];
    EXPECT_EQ("POST", receipt["method"]);
    EXPECT_EQ("/SupportalServlet", receipt["path"]);
    EXPECT_EQ("HTTP/1.1", receipt["version"]);
    EXPECT_EQ("anna", receipt["username"]);
    EXPECT_EQ("4711", receipt["location"]);
    EXPECT_EQ("true", receipt["password_checked"]) << "the password arrived as typed";
    EXPECT_EQ("null", receipt["transfer_encoding"]);
    EXPECT_EQ(std::to_string(total), receipt["content_length"]);
    EXPECT_EQ(std::to_string(total), receipt["body_length"]);
    EXPECT_EQ("0", receipt["preamble_length"]);
    EXPECT_EQ("file", receipt["part.name"]);
    EXPECT_EQ(m_archive, receipt["part.filename"]) << "backslashes and all";
    EXPECT_EQ("application/tar", receipt["part.content_type"]);
    EXPECT_EQ(std::to_string(archiveSize), receipt["part.declared_length"]);
    EXPECT_EQ(std::to_string(archiveSize), receipt["part.size"]);
    EXPECT_EQ(HostMd5({ m_archive })[m_archive], receipt["part.md5"]);
    EXPECT_EQ("first report.xml", receipt["members.0.name"]);
    EXPECT_EQ("second.log", receipt["members.1.name"]);
    EXPECT_EQ("first report.xml", receipt["extracted.0"]);
    EXPECT_EQ("second.log", receipt["extracted.1"]);
    const std::map<std::string, std::string> sources = HostMd5({ m_first, m_second });
    const std::map<std::string, std::string> received =
        HostMd5({ receiver.Upload(1) + "\\files\\first report.xml", receiver.Upload(1) + "\\files\\second.log" });
    EXPECT_EQ(sources.at(m_first), received.at(receiver.Upload(1) + "\\files\\first report.xml"));
    EXPECT_EQ(sources.at(m_second), received.at(receiver.Upload(1) + "\\files\\second.log"));

    // The head as received: request line, user agent, accepted types, the headers.
    const std::string head = ReadTextFile(receiver.Upload(1) + "\\head.bin");
    EXPECT_EQ(0u, head.find("POST /SupportalServlet HTTP/1.1\r\n")) << head;
    for (const char* line : { "\r\nUser-Agent: VelmoraImaging/1.0\r\n", "\r\nAccept: text/plain, text/html\r\n",
                              "\r\nUsername: anna\r\n", "\r\nEntity: 4711\r\n", "\r\nCache-Control: no-cache\r\n",
                              }) {
        EXPECT_NE(std::string::npos, head.find(line)) << line << " in\n" << head;
    }
    EXPECT_NE(std::string::npos, head.find("\r\nPassword: " + std::string(m_password.size(), '*') + "\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nConnection: Keep-Alive\r\n")) << head;
    EXPECT_EQ(std::string::npos, head.find("Transfer-Encoding")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: " + std::to_string(total) + "\r\n")) << head;

    // The part's head and tail byte for byte, with the boundary the request announced.
    const std::string boundary = receipt["boundary"];
    ASSERT_EQ(44u, boundary.size());
    EXPECT_EQ("0000----", boundary.substr(0, 8));
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n"));
    EXPECT_EQ(BuildPartHead(boundary, m_archive.c_str(), archiveSize), ReadTextFile(receiver.Upload(1) + "\\part-head.bin"));
    EXPECT_EQ(BuildPartTail(boundary), ReadTextFile(receiver.Upload(1) + "\\part-tail.bin"));
    EXPECT_EQ(4u, upload.barRange) << "at the end the bar shows the answer read";
    EXPECT_EQ(4u, upload.barPosition);
}

TEST_F(UploadTest, EachUploadHasAFreshBoundary)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());

    const UploadRun run = RunUploadArchive(m_archive, { Login(), Login() });

    ASSERT_EQ(2u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[1].status);
    EXPECT_EQ(2u, run.result.uploadsCompleted);
    ASSERT_TRUE(receiver.WaitForReceipts(2));
    const std::string first = receiver.Receipt(1)["boundary"];
    const std::string second = receiver.Receipt(2)["boundary"];
    EXPECT_EQ(44u, first.size());
    EXPECT_NE(first, second);
}

TEST_F(UploadTest, TheServersAnswerDecidesTheVerdict)
{
    const unsigned long long total = BodyLength(m_archive, FileSize(m_archive));
    const std::string complete = std::to_string(total) + " bytes successfully uploaded.";
    // A 200 answer's headers only inform: a content type longer than any buffer, or none.
    const std::string longType = "--reply-type 'text/plain; charset=us-ascii; note=" + std::string(3000, 'x') + "'";
    const struct {
        std::string options;
        const char* status;
        std::string detail;
        UploadOutcome outcome;
    } cases[] = {
        { "", "Upload complete.", complete, UploadOutcome::Uploaded },
        { longType, "Upload complete.", complete, UploadOutcome::Uploaded },
        { "--reply-type ''", "Upload complete.", complete, UploadOutcome::Uploaded },
        { "--chunked", "Upload complete.", complete, UploadOutcome::Uploaded },
        { "--no-length", "Upload complete.", complete, UploadOutcome::Uploaded },
        { "--reply-length -1", "Upload complete.", complete, UploadOutcome::Uploaded },
        { "--reply-length 99999999999999", "Upload complete.", complete, UploadOutcome::Uploaded },
        { "--reply OK", "Upload failed.", "Upload failed.  Servlet response = 'OK'", UploadOutcome::Failed },
        { "--reply 'OK\\r\\n\\r\\n'", "Upload failed.", "Upload failed.  Servlet response = 'OK\r\n\r\n'",
          UploadOutcome::Failed },
        { "--reply 'Access denied\\r\\n'", "Upload failed.", "Upload failed.  Servlet response = 'Access denied\r\n'",
          UploadOutcome::Failed },
        { "--status 401", "Upload failed.  HTTP Result = '401'.",
          "Most likely your username or password was incorrect.", UploadOutcome::Failed },
        { "--status 403", "Upload failed.  HTTP Result = '403'.",
          "Most likely your username or password was incorrect.", UploadOutcome::Failed },
        { "--status 500", "Upload failed.  HTTP Result = '500'.",
          "The server answered with status 500 (Internal Server Error).", UploadOutcome::Failed },
        { "--status 503 --chunked", "Upload failed.  HTTP Result = '503'.",
          "The server answered with status 503 (Service Unavailable).", UploadOutcome::Failed },
        { "--redirect https://elsewhere.example/SupportalServlet", "Upload failed.  HTTP Result = '302'.",
          "The server redirected the upload to https://elsewhere.example/SupportalServlet; nothing was sent there.",
          UploadOutcome::Failed },
        { "--redirect /other --status 307", "Upload failed.  HTTP Result = '307'.",
          "The server redirected the upload to /other; nothing was sent there.", UploadOutcome::Failed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Receiver receiver(c.options);
        ASSERT_TRUE(receiver.running()) << receiver.Log();
        SetProductString("WebServicesUrl", receiver.Url());
        const UploadRun run = RunUploadArchive(m_archive, { Login() });
        ASSERT_EQ(1u, run.uploads.size());
        EXPECT_EQ(c.status, run.uploads[0].status);
        EXPECT_EQ(c.detail, run.uploads[0].detail);
        EXPECT_EQ("Close", run.uploads[0].button);
        EXPECT_EQ(c.outcome, run.result.lastUpload);
        EXPECT_EQ(1, receiver.Requests()) << "one request; a redirect is not followed";
        EXPECT_TRUE(run.boxes.empty());
    }
}

TEST_F(UploadTest, AConnectionResetMidBodyFailsTheUpload)
{
    MakeSparseArchive("8M");
    Receiver receiver("--reset-after 100000");
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());

    const UploadRun run = RunUploadArchive(m_archive, { Login() });

    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_TRUE(run.uploads[0].finished);
    EXPECT_EQ("Upload failed in operation: HttpSendRequestEx()", run.uploads[0].status);
    EXPECT_EQ(0u, run.uploads[0].detail.find("WININET error code ")) << run.uploads[0].detail;
    EXPECT_EQ(UploadOutcome::Failed, run.result.lastUpload);
    EXPECT_EQ(1, receiver.Requests()) << "no endless retry";
}

// Cancel while the server holds the upload, in the body (also in its last piece) or before its
// answer: the dialog offers Close at once, even where a blocked call cannot be ended; it says
// "Upload aborted." while the server cannot have the whole body, tail included, and once it may
// have (it did: the receipt says the archive was accepted), that the files may have arrived.
TEST_F(UploadTest, CancelEndsAStalledUploadAtOnce)
{
    MakeSparseArchive("64M");
    const struct {
        const char* options;
        DWORD piece;           // the body's piece size (0: the default); the whole archive is the last piece
        const char* waitFor;   // the status line to wait for before pressing Cancel
        const char* status;
        const char* detail;
        UploadOutcome outcome;
    } cases[] = {
        { "--stall-after 1000000 --stall-seconds 20", 0, nullptr, "Upload aborted.", "", UploadOutcome::Cancelled },
        { "--stall-after 1000000 --stall-seconds 20", 64 << 20, nullptr, "Upload aborted.", "", UploadOutcome::Cancelled },
        { "--stall-reply --stall-seconds 20", 0, "Waiting for response.", "Upload cancelled before the server answered.",
          "The whole archive had been sent, so the server may still have received the files.",
          UploadOutcome::Unconfirmed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.piece ? ", in one piece" : ""));
        UploadTuning tuning = CurrentUploadTuning();
        if (c.piece)
            tuning.chunkSize = c.piece;
        SetUploadTuning(&tuning);
        Receiver receiver(c.options);
        ASSERT_TRUE(receiver.running()) << receiver.Log();
        SetProductString("WebServicesUrl", receiver.Url());
        DWORD range = 0;
        const UploadRun run = RunUploadArchive(m_archive, { Login() }, [&](HWND dialog) {
            HWND status = GetDlgItem(dialog, 1016);
            HWND bar = GetDlgItem(dialog, 1031);
            if (c.waitFor)
                EXPECT_TRUE(WaitUntil([&] { return WindowText(status) == c.waitFor; }, 20000));
            else
                EXPECT_TRUE(WaitUntil([&] { return SendMessageA(bar, 0x0408 /* PBM_GETPOS */, 0, 0) > 0; }, 20000));
            PumpMessagesFor(300);
            range = static_cast<DWORD>(SendMessageA(bar, 0x0407 /* PBM_GETRANGE */, FALSE, 0));
            Press(dialog, IDCANCEL);
        }, 3000);
        ASSERT_EQ(1u, run.uploads.size());
        EXPECT_TRUE(run.uploads[0].finished) << "Close within three seconds of Cancel";
        EXPECT_EQ(c.status, run.uploads[0].status);
        EXPECT_EQ(c.detail, run.uploads[0].detail);
        EXPECT_EQ(c.outcome, run.result.lastUpload);
        EXPECT_EQ(UploadArchiveStatus::LoginClosed, run.result.status);
        if (c.waitFor) {
            ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
            EXPECT_EQ("true", receiver.Receipt(1)["accepted"]) << "the server did receive the archive";
        }
        if (!c.waitFor) {
            EXPECT_EQ(m_archive, run.uploads[0].firstDetail) << "the detail line shows the archive while it is sent";
            EXPECT_EQ(BodyLength(m_archive, 64 << 20), range) << "the bar runs over the whole body";
        }
    }
}

TEST_F(UploadTest, AServerThatNeverAnswersTimesOut)
{
    UploadTuning tuning = CurrentUploadTuning();
    tuning.receiveTimeoutMs = 1500;
    tuning.slowestUplink = 1 << 30;   // no allowance for a slow link: the loopback has none
    SetUploadTuning(&tuning);
    Receiver receiver("--stall-reply --stall-seconds 20");
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());

    const UploadRun run = RunUploadArchive(m_archive, { Login() }, nullptr, 20000);

    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("The server did not answer in time.", run.uploads[0].status);
    EXPECT_EQ("The whole archive had been sent, so the server may still have received the files. WININET error code "
              "12002, " + SystemErrorText(ERROR_INTERNET_TIMEOUT),
              run.uploads[0].detail);
    EXPECT_EQ(UploadOutcome::Unconfirmed, run.result.lastUpload) << "the server did get it, so no failure is claimed";
    ASSERT_TRUE(receiver.WaitForReceipts(1));
    EXPECT_EQ("true", receiver.Receipt(1)["accepted"]);
}

// An uplink of 8 KB/s (a throttling proxy in front of the receiver) under timeouts of two
// seconds: the body takes several times that to cross, yet no wait is judged a stall while the
// data flows, and the upload completes whole.
TEST_F(UploadTest, ASlowUplinkCompletesWithShortTimeouts)
{
    UploadTuning tuning = CurrentUploadTuning();
    tuning.sendTimeoutMs = 2000;
    tuning.receiveTimeoutMs = 2000;
    SetUploadTuning(&tuning);
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    ThrottlingProxy proxy(receiver.port(), 8192);
    ASSERT_TRUE(proxy.running()) << proxy.Log();
    SetProductString("WebServicesUrl", proxy.Url());

    std::vector<DWORD> positions;
    const UploadRun run = RunUploadArchive(m_archive, { Login() }, [&](HWND dialog) {
        HWND bar = GetDlgItem(dialog, 1031);
        HWND close = GetDlgItem(dialog, IDCANCEL);
        WaitUntil([&] {
            const DWORD position = static_cast<DWORD>(SendMessageA(bar, 0x0408 /* PBM_GETPOS */, 0, 0));
            if (positions.empty() || positions.back() != position)
                positions.push_back(position);
            return WindowText(close) == "Close";
        }, 60000);
    });

    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[0].status) << run.uploads[0].detail << "\n" << proxy.Log();
    EXPECT_EQ(UploadOutcome::Uploaded, run.result.lastUpload);
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    EXPECT_EQ(HostMd5({ m_archive })[m_archive], receiver.Receipt(1)["part.md5"]);
    std::string seen;
    for (DWORD position : positions)
        seen += std::to_string(position) + " ";
    EXPECT_GE(positions.size(), 2u) << "the bar moved: " << seen;

}

// The proxy keeps its receive window small and the body is larger than the client's socket
// buffers hold (a few MiB on the loopback), so the writes wait for the link: the bar must take
// several positions between its ends while the body goes up, not jump from start to end.
TEST_F(UploadTest, TheBarMovesWhileASlowUplinkTakesTheBody)
{
    const unsigned long long size = 7ULL << 20;
    MakeSparseArchive("7M");
    Receiver receiver("--digest-only");
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    ThrottlingProxy proxy(receiver.port(), 512 * 1024);
    ASSERT_TRUE(proxy.running()) << proxy.Log();
    SetProductString("WebServicesUrl", proxy.Url());

    // The bar runs over the body's bytes while it is sent, then over the answer's.
    const DWORD total = static_cast<DWORD>(BodyLength(m_archive, size));
    std::vector<DWORD> positions;
    const UploadRun run = RunUploadArchive(m_archive, { Login() }, [&](HWND dialog) {
        HWND bar = GetDlgItem(dialog, 1031);
        HWND close = GetDlgItem(dialog, IDCANCEL);
        WaitUntil([&] {
            const DWORD range = static_cast<DWORD>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
            const DWORD position = static_cast<DWORD>(SendMessageA(bar, PBM_GETPOS, 0, 0));
            if (range == total && (positions.empty() || positions.back() != position))
                positions.push_back(position);
            return WindowText(close) == "Close";
        }, 60000);
    });

    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[0].status) << run.uploads[0].detail << "\n" << proxy.Log();
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    EXPECT_EQ(HostMd5({ m_archive })[m_archive], receiver.Receipt(1)["part.md5"]);
    std::set<DWORD> between;
    std::string seen;
    for (DWORD position : positions) {
        seen += std::to_string(position) + " ";
        if (position > 0 && position < total)
            between.insert(position);
    }
    EXPECT_GE(between.size(), 3u) << "positions seen of " << total << ": " << seen;
}

TEST_F(UploadTest, AOneGibibyteArchiveUploadsWhole)
{
    MakeSparseArchive("1G");
    RunHostCommand("printf END >> " + ShellQuote(UnixPath(m_archive)));
    Receiver receiver("--digest-only");
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());

    const UploadRun run = RunUploadArchive(m_archive, { Login() }, nullptr, 120000);

    ASSERT_EQ(1u, run.uploads.size());
    const unsigned long long size = (1ULL << 30) + 3;
    const unsigned long long total = BodyLength(m_archive, size);
    EXPECT_EQ("Upload complete.", run.uploads[0].status);
    EXPECT_EQ(std::to_string(total) + " bytes successfully uploaded.", run.uploads[0].detail);
    ASSERT_TRUE(receiver.WaitForReceipts(1));
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ(std::to_string(size), receipt["part.size"]);
    EXPECT_EQ(std::to_string(total), receipt["body_length"]);
    EXPECT_EQ(HostMd5({ m_archive })[m_archive], receipt["part.md5"]);
    DeleteFileA(m_archive.c_str());
}

TEST_F(UploadTest, NoServerAtTheAddressFailsWithTheLibrarysReason)
{
    SetProductString("WebServicesUrl", "http://127.0.0.1:1");
    const UploadRun run = RunUploadArchive(m_archive, { Login() }, nullptr, 30000);
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload failed in operation: HttpSendRequestEx()", run.uploads[0].status);
    EXPECT_EQ("WININET error code 12029, " + SystemErrorText(ERROR_INTERNET_CANNOT_CONNECT), run.uploads[0].detail);
    EXPECT_EQ(UploadOutcome::Failed, run.result.lastUpload);
}

// A Cancel whose grace ends after the worker has finished (its completion not yet handled): the
// dialog shows the worker's own outcome, never a cancel.
TEST_F(UploadTest, AWorkerThatEndedBeforeTheLetGoShowsItsOwnOutcome)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    // A slow link (about eight seconds for the body), so that the worker still runs when the
    // dialog is first seen.
    ThrottlingProxy proxy(receiver.port(), 4096);
    ASSERT_TRUE(proxy.running()) << proxy.Log();
    SetProductString("WebServicesUrl", proxy.Url());
    const UploadRun run = RunUploadArchive(m_archive, { Login() }, [&](HWND dialog) {
        // The worker ends without this thread handling a message: its completion waits.
        const UploadContext* context = reinterpret_cast<const UploadContext*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        ASSERT_NE(nullptr, context);
        ASSERT_NE(nullptr, context->workerThread) << "the worker still runs";
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(context->workerThread, 30000));
        Press(dialog, IDCANCEL);
        SendMessageA(dialog, WM_TIMER, 1, 0);   // the let-go timer
    });
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[0].status);
    EXPECT_NE(std::string::npos, run.uploads[0].detail.find(" bytes successfully uploaded.")) << run.uploads[0].detail;
    EXPECT_EQ(UploadOutcome::Uploaded, run.result.lastUpload);
    EXPECT_EQ(1u, run.result.uploadsCompleted);
}

// An upload that cannot start names the error of the call that failed: the archive missing
// (opened by its name) or its handle unusable.
TEST(UploadDialogStart, NamesTheErrorOfTheCallThatFailed)
{
    TempFolder folder("upload start");
    const std::string missing = folder / "missing.tar";
    const struct {
        HANDLE archive;
        const char* detail;
    } cases[] = {
        { nullptr, "The upload could not be started (error 2)." },
        { reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x7FF8)), "The upload could not be started (error 6)." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        UploadContext context;
        context.archivePath = missing.c_str();
        context.archiveFile = c.archive;
        ModalDriver driver;
        std::string status, detail, button;
        driver.OnDialog("Duvozo Zurorar Idirova - Upload Files", [&](HWND dialog) {
            status = WindowText(GetDlgItem(dialog, IDC_UPLOAD_STATUS));
            detail = WindowText(GetDlgItem(dialog, IDC_UPLOAD_DETAIL));
            button = WindowText(GetDlgItem(dialog, IDCANCEL));
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(0, ShowUploadDialog(&context));
        EXPECT_EQ("Upload failed.", status);
        EXPECT_EQ(c.detail, detail);
        EXPECT_EQ("Close", button);
        EXPECT_EQ(UploadOutcome::Failed, context.lastOutcome);
    }
}

// "Save Archive As..." comes with Close after every upload that did not complete, never after
// one that did; pressed (the Save As dialog answered with its defaults: the Desktop and the
// dated name), it copies the packed archive there byte for byte with its checksum, and the
// archive stays for the next login.
TEST_F(UploadTest, AnUploadThatDidNotCompleteOffersToSaveTheArchive)
{
    const struct {
        const char* name;
        const char* options;   // the receiver's; null: nothing listens at the address
        bool offered;
    } cases[] = {
        { "completed", "", false },
        { "refused", "--status 401", true },
        { "no server", nullptr, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Receiver> receiver(c.options ? new Receiver(c.options) : nullptr);
        SetProductString("WebServicesUrl", receiver ? receiver->Url() : "http://127.0.0.1:1");
        std::string saved;
        const UploadRun run = RunUploadArchive(m_archive, { Login() }, [&](HWND dialog) {
            if (!c.offered)
                return;
            ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, IDCANCEL)) == "Close"; }, 30000));
            HWND save = GetDlgItem(dialog, IDC_UPLOAD_SAVE);
            RECT saveRect = {}, closeRect = {};
            GetWindowRect(save, &saveRect);
            GetWindowRect(GetDlgItem(dialog, IDCANCEL), &closeRect);
            EXPECT_LT(saveRect.right, closeRect.left) << "beside Close, to its left";
            EXPECT_EQ(saveRect.top, closeRect.top);
            Press(dialog, IDC_UPLOAD_SAVE);
        });
        ASSERT_EQ(1u, run.uploads.size());
        EXPECT_TRUE(run.uploads[0].finished);
        EXPECT_EQ(c.offered, run.uploads[0].saveOffered);
        if (!c.offered) {
            EXPECT_EQ("Upload complete.", run.uploads[0].status);
            continue;
        }
        ASSERT_EQ(2u, run.boxes.size());
        EXPECT_EQ("Save As", run.boxes[0].caption);
        EXPECT_EQ("Archive saved", run.boxes[1].caption);
        const std::string& text = run.boxes[1].text;
        const size_t pathStart = text.find('\n') + 1;
        saved = text.substr(pathStart, text.find('\n', pathStart) - pathStart);
        char desktop[MAX_PATH] = "";
        SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
        EXPECT_EQ(0u, saved.find(std::string(desktop) + "\\Supportal-")) << saved;
        EXPECT_EQ(ReadBytes(m_archive), ReadBytes(saved)) << "the same bytes";
        const std::string folder = UnixPath(desktop);
        const std::string name = saved.substr(saved.find_last_of('\\') + 1);
        const HostResult check = RunHostCommand("cd " + ShellQuote(folder) + " && sha256sum -c " + ShellQuote(name + ".sha256"));
        EXPECT_EQ(0, check.exitCode) << check.output;
        EXPECT_EQ(ArchiveSavedText(saved, FileSize(m_archive), Sha256Hex(ReadBytes(m_archive))), text);
        DeleteFileA(saved.c_str());
        DeleteFileA((saved + ".sha256").c_str());
        EXPECT_TRUE(FileExists(m_archive)) << "the archive stays";
    }
}
