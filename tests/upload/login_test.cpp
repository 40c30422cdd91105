// UploadArchive and its login dialog: the fields from the client's settings, the server list
// (the client's setting first, reduced to scheme, host and port), the focus on the password,
// Cancel without network activity, a second login with what was typed, a typed path that is
// ignored, refused input explained (empty credentials among it), the question before
// credentials go to another machine over plain http, the password written nowhere, and
// archives that cannot be sent.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <string>

#include "host_command.h"
#include "product.h"
#include "product_registry.h"
#include "receiver.h"
#include "resource.h"
#include "security_fixtures.h"
#include "test_files.h"
#include "upload_driver.h"
#include "upload_fixtures.h"
#include "upload_settings.h"

namespace {

const char kUserKey[] = "Software\\" PRODUCT_BRAND_FOLDER "\\" PRODUCT_NAME;
const char kPrompt[] = "Please provide your Velmora Financial Services, Inc. User Credentials.";

void SetUserSetting(const char* name, const char* value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        == ERROR_SUCCESS) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), lstrlenA(value) + 1);
        RegCloseKey(key);
    }
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteProductKey();
        SHDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
        WriteFileOfSize(m_archive, 10240, 3);
    }
    void TearDown() override
    {
        DeleteProductKey();
        SHDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
    }

    TempFolder m_folder{ "login" };
    std::string m_archive = m_folder / "SupportalUpload.tar";
};

} // namespace

TEST_F(LoginTest, ShowsTheClientsSettingsWithTheFocusOnThePassword)
{
    const struct {
        const char* setting;                 // WebServicesUrl, or null for none
        std::vector<std::string> servers;
    } cases[] = {
        { "https://support.example:8443/deposit/Servlet?x=1", { "https://support.example:8443", kDefaultServerUrl } },
        { "http://10.1.2.3:80/", { "http://10.1.2.3", kDefaultServerUrl } },
        { kDefaultServerUrl, { kDefaultServerUrl } },
        { "https://deposit.velmora.example:443/x", { kDefaultServerUrl } },
        { "ftp://files.example/", { kDefaultServerUrl } },
        { nullptr, { kDefaultServerUrl } },
    };
    SetUserSetting("LastAuthUsername", "anna");
    SetUserSetting("LastAuthLocation", "4711");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        DeleteProductKey();
        if (c.setting)
            SetProductString("WebServicesUrl", c.setting);
        const UploadRun run = RunUploadArchive(m_archive, {});

        ASSERT_EQ(1u, run.logins.size());
        const LoginSeen& login = run.logins[0];
        EXPECT_EQ(kPrompt, login.prompt);
        EXPECT_EQ("anna", login.userName);
        EXPECT_EQ("", login.password);
        EXPECT_EQ("4711", login.locationCode);
        EXPECT_EQ(c.servers, login.servers);
        EXPECT_EQ(c.servers[0], login.serverText);
        EXPECT_EQ(IDC_LOGIN_PASSWORD, login.focusId);
        EXPECT_EQ('*', login.passwordChar);
        EXPECT_EQ(UploadArchiveStatus::LoginClosed, run.result.status);
        EXPECT_EQ(UploadOutcome::NotRun, run.result.lastUpload);
        EXPECT_TRUE(run.uploads.empty());
        EXPECT_TRUE(run.boxes.empty());
    }
}

TEST_F(LoginTest, CancelInTheFirstLoginSendsNothing)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());
    const UploadRun run = RunUploadArchive(m_archive, {});
    EXPECT_EQ(UploadArchiveStatus::LoginClosed, run.result.status);
    EXPECT_TRUE(run.uploads.empty());
    PumpMessagesFor(200);
    EXPECT_EQ(0, receiver.Requests());
}

// The server typed with a path still gets the request at "/SupportalServlet"; after Close
// the login dialog comes back with everything as typed, the password included.
TEST_F(LoginTest, ASecondLoginShowsWhatWasTyped)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    const std::string typedServer = receiver.Url() + "/some/other/path?q=1";
    const UploadRun run = RunUploadArchive(m_archive, { { "bert", "s3cret!", "0815", typedServer } });

    ASSERT_EQ(2u, run.logins.size());
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[0].status);
    const LoginSeen& again = run.logins[1];
    EXPECT_EQ("bert", again.userName);
    EXPECT_EQ("s3cret!", again.password);
    EXPECT_EQ("0815", again.locationCode);
    EXPECT_EQ(typedServer, again.serverText);
    EXPECT_EQ(IDC_LOGIN_PASSWORD, again.focusId);
    ASSERT_TRUE(receiver.WaitForReceipts(1));
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ("/SupportalServlet", receipt["path"]);
    EXPECT_EQ("bert", receipt["username"]);
    EXPECT_EQ("0815", receipt["location"]);
    EXPECT_EQ(UploadOutcome::Uploaded, run.result.lastUpload);
}

TEST_F(LoginTest, RefusedInputIsExplainedAndTheDialogStays)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());
    const UploadRun run = RunUploadArchive(m_archive, {
        { "anna\r\nX-Admin: yes", "pw", "4711", "" },
        { "anna", "pw", "47\n11", "" },
        { "anna", "pw", "4711", "ftp://" + receiver.Url().substr(7) },
        { "anna", "pw", "4711", "no address at all" },
        { "anna", "pw", "4711", receiver.Url() },
    });

    ASSERT_EQ(4u, run.boxes.size());
    for (const BoxRecord& box : run.boxes)
        EXPECT_EQ("Warning", box.caption);
    EXPECT_EQ("The user name must not contain line breaks or other control characters.", run.boxes[0].text);
    EXPECT_EQ("The location code must not contain line breaks or other control characters.", run.boxes[1].text);
    EXPECT_EQ("The server address \"ftp://" + receiver.Url().substr(7)
                  + "\" is not a valid http or https address, such as https://deposit.velmora.example.",
              run.boxes[2].text);
    EXPECT_EQ("The server address \"no address at all\" is not a valid http or https address, such as "
              "https://deposit.velmora.example.",
              run.boxes[3].text);
    EXPECT_EQ(2u, run.logins.size()) << "refused input keeps the same dialog";
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[0].status);
    ASSERT_TRUE(receiver.WaitForReceipts(1));
    EXPECT_EQ(1, receiver.Requests());
    EXPECT_EQ("anna", receiver.Receipt(1)["username"]);
}

// The server refuses empty credentials only after the whole archive has arrived: the dialog
// refuses them first, naming the field, and the same dialog takes the next input.
TEST_F(LoginTest, EmptyCredentialsAreRefusedNamingTheFieldAndNothingIsSent)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());
    const UploadRun run = RunUploadArchive(m_archive, {
        { "", "pw", "4711", "" },
        { "anna", "", "4711", "" },
        { "anna", "pw", "", "" },
    });

    ASSERT_EQ(3u, run.boxes.size());
    for (const BoxRecord& box : run.boxes)
        EXPECT_EQ("Warning", box.caption);
    EXPECT_EQ("Please enter your user name.", run.boxes[0].text);
    EXPECT_EQ("Please enter your password.", run.boxes[1].text);
    EXPECT_EQ("Please enter your location code.", run.boxes[2].text);
    EXPECT_EQ(1u, run.logins.size()) << "one dialog took every input, then was cancelled";
    EXPECT_TRUE(run.uploads.empty());
    EXPECT_EQ(UploadArchiveStatus::LoginClosed, run.result.status);
    PumpMessagesFor(200);
    EXPECT_EQ(0, receiver.Requests());
}

// An http server on another machine would see the user name and password in the clear: the
// user is asked first, with No as the default. The server's name is unroutable (".invalid"),
// so that nothing leaves this machine whatever is answered. No keeps the login dialog, which
// then sends to the reference receiver on the loopback without a question; Yes goes on to the
// upload, which cannot reach the name.
TEST_F(LoginTest, PlainHttpToAnotherMachineAsksFirstAndNoSendsNothing)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    const std::string remote = "http://supportal-test.invalid:8080/SupportalServlet";
    const std::string question = "The server supportal-test.invalid is reached over plain http: your user name and "
                                 "password would be readable by anyone on the network between this computer and "
                                 "that server.\n\nSend them anyway?";
    {
        SCOPED_TRACE("No");
        BoxStyleRecorder styles;   // after the driver's hook: sees each box as it comes up
        const UploadRun run = RunUploadArchive(m_archive, {
            { "anna", "pw", "4711", remote },
            { "anna", "pw", "4711", receiver.Url() },
        }, nullptr, 60000, { IDNO });

        ASSERT_EQ(1u, run.boxes.size()) << "the loopback needs no question";
        EXPECT_EQ("Warning", run.boxes[0].caption);
        EXPECT_EQ(question, run.boxes[0].text);
        bool seen = false;
        for (const BoxStyle& style : styles.styles()) {
            if (style.caption != "Warning")
                continue;
            seen = true;
            EXPECT_EQ("YesNo", style.buttons);
            EXPECT_EQ("exclamation", style.icon);
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(2u, run.logins.size()) << "No kept the first dialog; the upload brought the second";
        ASSERT_EQ(1u, run.uploads.size());
        EXPECT_EQ("Upload complete.", run.uploads[0].status);
        ASSERT_TRUE(receiver.WaitForReceipts(1));
        EXPECT_EQ(1, receiver.Requests()) << "only the loopback upload";
    }
    {
        SCOPED_TRACE("Yes");
        const UploadRun run = RunUploadArchive(m_archive, { { "anna", "pw", "4711", remote } }, nullptr, 60000,
                                               { IDYES });
        ASSERT_EQ(1u, run.boxes.size());
        EXPECT_EQ(question, run.boxes[0].text);
        ASSERT_EQ(1u, run.uploads.size()) << "Yes sends";
        EXPECT_TRUE(run.uploads[0].finished);
        EXPECT_NE("Upload complete.", run.uploads[0].status);
        EXPECT_EQ(1, receiver.Requests());
    }
}

// After an upload, a refused login and a second upload, no file of the Wine prefix holds the
// password: not the registry, not a cache, not the receiver's copy of the request.
TEST_F(LoginTest, ThePasswordIsWrittenNowhere)
{
    char password[40];
    snprintf(password, sizeof password, "Pw%08lx%08lxZq", GetTickCount(), GetCurrentProcessId() * 2654435761UL);
    std::string octal;
    for (const char* c = password; *c; ++c) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(*c));
        octal += escape;
    }
    SetUserSetting("LastAuthUsername", "anna");
    Receiver receiver("--status 401");
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url());

    const UploadRun run = RunUploadArchive(m_archive, {
        { "anna", password, "4711", "" },
        { "anna\n", password, "4711", "" },
        { "carl", password, "4712", "" },
    });
    ASSERT_EQ(2u, run.uploads.size());
    EXPECT_EQ("Most likely your username or password was incorrect.", run.uploads[1].detail);
    ASSERT_TRUE(receiver.WaitForReceipts(2));
    RunHostCommand("sync");

    // The script holds the password only as escapes, so that its own file does not match.
    HostResult grep = RunHostCommand("pw=$(printf '" + octal + "')\n"
                                     "[ ${#pw} -eq " + std::to_string(strlen(password)) + " ] || exit 3\n"
                                     "grep -rlaF -- \"$pw\" \"$WINEPREFIX\"; echo \"grep $?\"");
    EXPECT_EQ(0, grep.exitCode) << grep.output;
    EXPECT_EQ("grep 1\n", grep.output) << "files holding the password";

    char user[128] = "";
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, kLastAuthUsernameSetting, user, sizeof user));
    EXPECT_STREQ("anna", user) << "the program writes no setting";
}

TEST_F(LoginTest, ArchivesThatCannotBeSentShowNoDialog)
{
    const std::string empty = m_folder / "empty.tar";
    WriteTextFile(empty, "");
    const std::string exact = m_folder / "four.tar";
    const std::string framed = m_folder / "almost.tar";
    RunHostCommand("truncate -s 4G " + ShellQuote(UnixPath(exact)) + " && truncate -s 4294967200 "
                   + ShellQuote(UnixPath(framed)));
    const struct {
        std::string path;
        UploadArchiveStatus status;
        DWORD error;
        unsigned long long size;
    } cases[] = {
        { m_folder / "missing.tar", UploadArchiveStatus::CannotRead, ERROR_FILE_NOT_FOUND, 0 },
        { empty, UploadArchiveStatus::CannotRead, ERROR_FILE_INVALID, 0 },
        { exact, UploadArchiveStatus::TooLarge, 0, 4ULL << 30 },
        { framed, UploadArchiveStatus::TooLarge, 0, 4294967200ULL },   // no room for the part's framing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ModalDriver driver;
        const UploadArchiveResult result = UploadArchive(c.path.c_str());
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ(c.error, result.error);
        EXPECT_EQ(c.size, result.archiveSize);
        EXPECT_TRUE(driver.activations().empty()) << "no dialog";
    }
    DeleteFileA(exact.c_str());
    DeleteFileA(framed.c_str());
}
