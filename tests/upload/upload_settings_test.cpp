// The settings: string values read from the registry with their terminator rules and types,
// server URLs reduced to scheme, host and port without duplicates, the connection taken from a
// URL, and the checks on what the user typed.
#include "upload_settings.h"

#include <gtest/gtest.h>

#include <shlwapi.h>
#include <string.h>

#include "product.h"

namespace {

const char kTestKey[] = "Software\\SupportalUploadSettingsTest";

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
        RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Inner").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_inner, nullptr);
    }
    void TearDown() override
    {
        RegCloseKey(m_inner);
        SHDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    }
    void Set(const char* name, DWORD type, const void* data, DWORD size)
    {
        RegSetValueExA(m_inner, name, 0, type, static_cast<const BYTE*>(data), size);
    }

    HKEY m_inner = nullptr;
};

} // namespace

TEST_F(RegistryFixture, ReadsStringValuesWithRoomForTheirTerminator)
{
    Set("plain", REG_SZ, "abc", 4);
    Set("unterminated", REG_SZ, "abc", 3);
    Set("expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    Set("empty", REG_SZ, "", 1);
    const DWORD number = 7;
    Set("number", REG_DWORD, &number, sizeof number);
    Set("multi", REG_MULTI_SZ, "a\0b\0", 5);
    Set("binary", REG_BINARY, "abc", 3);

    const struct {
        const char* path;
        DWORD capacity;
        bool found;
        const char* text;
    } cases[] = {
        { "Software/SupportalUploadSettingsTest/Inner/plain", 16, true, "abc" },
        { "Software\\SupportalUploadSettingsTest\\Inner\\plain", 16, true, "abc" },
        { "Software/SupportalUploadSettingsTest\\Inner/plain", 4, true, "abc" },    // exactly fits
        { "Software/SupportalUploadSettingsTest/Inner/plain", 3, false, "" },       // no room for the NUL
        { "Software/SupportalUploadSettingsTest/Inner/unterminated", 4, true, "abc" },
        { "Software/SupportalUploadSettingsTest/Inner/unterminated", 3, false, "" },
        { "Software/SupportalUploadSettingsTest/Inner/expand", 16, true, "%TEMP%\\x" },
        { "Software/SupportalUploadSettingsTest/Inner/empty", 16, true, "" },
        { "Software/SupportalUploadSettingsTest/Inner/number", 16, false, "" },
        { "Software/SupportalUploadSettingsTest/Inner/multi", 16, false, "" },
        { "Software/SupportalUploadSettingsTest/Inner/binary", 16, false, "" },
        { "Software/SupportalUploadSettingsTest/Inner/missing", 16, false, "" },
        { "Software/SupportalUploadSettingsTest/Missing/plain", 16, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.capacity));
        char buffer[32];
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.found, ReadRegistryString(HKEY_CURRENT_USER, c.path, buffer, c.capacity));
        EXPECT_STREQ(c.text, buffer);
        EXPECT_EQ('x', buffer[c.capacity]) << "nothing written past the capacity";
    }
}

TEST(ServerUrlTest, KeepsSchemeHostAndPortOnceEach)
{
    ServerUrlList().clear();
    const struct {
        const char* url;
        bool added;
    } cases[] = {
        { "https://deposit.velmora.example", true },
        { "https://deposit.velmora.example/", false },                // the same server
        { "https://deposit.velmora.example:443/SupportalServlet", false },
        { "https://support.example:8443/some/path?x=1#frag", true },
        { "http://support.example:80/x", true },
        { "https://user:secret@other.example/x", true },
        { "https://Other.example", true },                            // texts compare exactly
        { "ftp://files.example/", false },
        { "file:///C:/x", false },
        { "not a url", false },
        { "", false },
        { "https://", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.added, AddServerUrl(c.url));
    }
    const std::vector<std::string> expected = {
        "https://deposit.velmora.example",
        "https://support.example:8443",
        "http://support.example",
        "https://other.example",
        "https://Other.example",
    };
    EXPECT_EQ(expected, ServerUrlList());
    ServerUrlList().clear();
}

TEST(PrepareConnectionTest, TakesHostPortAndSchemeAndAlwaysPostsToTheServlet)
{
    const struct {
        const char* url;
        bool ok;
        const char* host;
        INTERNET_PORT port;
        bool secure;
    } cases[] = {
        { "http://127.0.0.1:8080/some/path?x=1", true, "127.0.0.1", 8080, false },
        { "https://deposit.velmora.example", true, "deposit.velmora.example", 443, true },
        { "http://user:pw@localhost/x", true, "localhost", 80, false },
        { "ftp://files.example", false, "", 0, false },
        { "deposit.velmora.example", false, "", 0, false },
        { "http://host\r\nX-Injected: 1/", false, "", 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UploadContext context;
        lstrcpynA(context.serverUrl, c.url, sizeof context.serverUrl);
        ASSERT_EQ(c.ok, PrepareConnection(&context));
        if (c.ok) {
            EXPECT_EQ(c.host, context.hostName);
            EXPECT_EQ(c.port, context.port);
            EXPECT_EQ(c.secure, context.secure);
            EXPECT_STREQ("POST", context.verb);
            EXPECT_STREQ("/SupportalServlet", context.object);
        } else {
            EXPECT_EQ("", context.hostName);
        }
    }
}

TEST(CheckLoginInputTest, RefusesEmptyCredentialsControlCharactersAndUnusableServers)
{
    const struct {
        const char* user;
        const char* password;
        const char* location;
        const char* server;
        const char* problem;
    } cases[] = {
        { "anna", "p@ss w\xE9rd", "4711", "https://deposit.velmora.example", "" },
        { "", "pw", "4711", "https://deposit.velmora.example", "Please enter your user name." },
        { "anna", "", "4711", "https://deposit.velmora.example", "Please enter your password." },
        { "anna", "pw", "", "https://deposit.velmora.example", "Please enter your location code." },
        { "", "", "", "", "Please enter your user name." },
        { " ", " ", " ", "https://deposit.velmora.example", "" },
        { "anna\r\nX-Admin: yes", "pw", "4711", "https://deposit.velmora.example",
          "The user name must not contain line breaks or other control characters." },
        { "anna", "pw\n", "4711", "https://deposit.velmora.example",
          "The password must not contain line breaks or other control characters." },
        { "anna", "pw", "47\t11", "https://deposit.velmora.example",
          "The location code must not contain line breaks or other control characters." },
        { "anna", "pw", "4711", "https://deposit.velmora.example/\r\n",
          "The server address must not contain line breaks or other control characters." },
        { "anna", "pw", "4711", "ftp://deposit.velmora.example",
          "The server address \"ftp://deposit.velmora.example\" is not a valid http or https address, such as "
          "https://deposit.velmora.example." },
        { "anna", "pw", "4711", "", "The server address \"\" is not a valid http or https address, such as "
                                    "https://deposit.velmora.example." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        UploadContext context;
        lstrcpynA(context.userName, c.user, sizeof context.userName);
        lstrcpynA(context.password, c.password, sizeof context.password);
        lstrcpynA(context.locationCode, c.location, sizeof context.locationCode);
        lstrcpynA(context.serverUrl, c.server, sizeof context.serverUrl);
        EXPECT_EQ(c.problem, CheckLoginInput(context));
    }
}

// Credentials cross the network readable only over http to another machine; the loopback is
// told by its address or the name "localhost", never by looking a name up.
TEST(PlainTextCredentialsHostTest, NamesTheHostOfHttpServersOtherThanTheLoopback)
{
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        { "http://10.1.2.3", "10.1.2.3" },
        { "http://deposit.example:8080/SupportalServlet", "deposit.example" },
        { "HTTP://Deposit.Example", "Deposit.Example" },
        { "http://supportal-test.invalid", "supportal-test.invalid" },
        { "http://128.0.0.1", "128.0.0.1" },
        { "http://127.0.0.1.deposit.example", "127.0.0.1.deposit.example" },
        { "http://1270.0.0.1", "1270.0.0.1" },
        { "http://127.0.0.256", "127.0.0.256" },
        { "http://localhost.deposit.example", "localhost.deposit.example" },
        { "https://deposit.example", "" },
        { "https://10.1.2.3:8443", "" },
        { "http://127.0.0.1:5000", "" },
        { "http://127.255.0.9/x", "" },
        { "http://localhost", "" },
        { "http://LocalHost:8080", "" },
        { "http://[::1]:8080", "" },
        { "ftp://deposit.example", "" },
        { "no address at all", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.host, PlainTextCredentialsHost(c.url));
    }
}

TEST(UploadSettingsTest, ReadsTheClientsSettingsWhereItKeepsThem)
{
    EXPECT_STREQ("Software/Velmora Imaging/Duvozo Zurorar Idirova/WebServicesUrl", kWebServicesUrlSetting);
    EXPECT_STREQ("Software/Velmora Imaging/Duvozo Zurorar Idirova/LastAuthUsername", kLastAuthUsernameSetting);
    EXPECT_STREQ("Software/Velmora Imaging/Duvozo Zurorar Idirova/LastAuthLocation", kLastAuthLocationSetting);
    EXPECT_EQ(0, strncmp(kDefaultServerUrl, "https://", 8));
}
