// USB power management: the switch read and written as a REG_DWORD only, and the tool driven
// as a user would answer its boxes, on an absent key, the values 1 and 2, a REG_SZ "1", and a
// USB key that denies access; the message when the clipboard cannot be had.
#include <gtest/gtest.h>

#include <string>

#include "clipboard_holder.h"
#include "dialog_helpers.h"
#include "driver_fixtures.h"
#include "modal_driver.h"
#include "usb_power.h"
#include "windows_contracts.h"

namespace {

// The fixture owns this key, and each case of the tool test deletes and rebuilds it, so no value
// carries over from one case to the next.
const char kUsbKey[] = "SYSTEM\\CurrentControlSet\\Services\\USB";
const char kValue[] = "DisableSelectiveSuspend";

// Which of these two lines appears in the confirmation box depends on whether the tool could put
// the message on the clipboard.
const char kLinksCopied[] = "(The URLs have been placed into the 'clipboard' for your convenience.)";
const char kLinksNotCopied[] = "(The URLs could not be placed into the 'clipboard'.)";

// Builds the exact text of the tool's first box. For example, Message("disabled") ends in
// "currently 'disabled'." followed by the OK/Cancel prompt, with the copied-links line in the
// middle.
std::string Message(const char* state, const char* links = kLinksCopied)
{
    return std::string("USB power management can interfere with the scanner device.  We recommend that you "
                       "disable USB power management.  This tool can do that for you (you will need to "
                       "reboot for this setting to take effect). For more information, consult the "
                       "following Microsoft Knowledge Base articles:\n\n"
                       "https://support.microsoft.com/kb/895962\nhttps://support.microsoft.com/kb/817900\n\n")
           + links + "\n\nUSB power management is currently '" + state
           + "'.  \n\nDisable USB device power management modes?\n\n"
             "OK to disable USB power management, Cancel to abort.";
}

// The switch's raw type and bytes, or type REG_NONE when it cannot be read.
struct RawValue {
    // REG_NONE marks "unreadable": no key, no value, or no access. All three compare equal.
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const RawValue& other) const { return type == other.type && bytes == other.bytes; }
};
// Opens the key read-only, so the switch can be looked at without changing it.
RawValue ReadRaw()
{
    RawValue raw;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsbKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return raw;
    char data[64];
    DWORD size = sizeof data;
    // A value larger than the 64-byte buffer fails the query and is read as REG_NONE. On success,
    // exactly the returned size is kept, so 8 bytes typed REG_DWORD stay 8 bytes.
    if (RegQueryValueExA(key, kValue, nullptr, &raw.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        raw.bytes.assign(data, size);
    else
        raw.type = REG_NONE;
    RegCloseKey(key);
    return raw;
}
// The form the tool must leave behind: type REG_DWORD and the 4 bytes of the value. For example,
// Dword(1) is 01 00 00 00 on x86.
RawValue Dword(DWORD value)
{
    RawValue raw;
    raw.type = REG_DWORD;
    raw.bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
    return raw;
}

enum Arrangement { ABSENT_KEY, DWORD_1, DWORD_2, STRING_1, DENIED };

class UsbPowerTest : public ::testing::Test {
protected:
    // Hands the USB key to the fixture before every test, so each test can create, deny and delete
    // it.
    void SetUp() override { registry.Own(kUsbKey); }

    void Arrange(Arrangement setup)
    {
        switch (setup) {
        case ABSENT_KEY: break;
        case DWORD_1: registry.SetDword(kUsbKey, kValue, 1); break;
        case DWORD_2: registry.SetDword(kUsbKey, kValue, 2); break;
        case STRING_1: registry.SetString(kUsbKey, kValue, "1"); break;
        // Starts like DWORD_2; the deny entry is added only after the raw value is read, because
        // ReadRaw could not read it afterwards.
        case DENIED: registry.SetDword(kUsbKey, kValue, 2); break;
        }
    }
    // Lifts the deny entry of the DENIED arrangement, so that the test can look at the value.
    void OpenUp() { SetKeySecurity(kUsbKey, "O:BAG:SYD:P(A;;KA;;;WD)"); }

    RegistryFixture registry;
};

TEST_F(UsbPowerTest, ToolShowsTheStateAndTurnsSuspendOffOnOk)
{
    const std::string failure = "Failed to disable USB device power management.";
    const std::string success = "Successfully disabled USB device power management.  You should reboot "
                                "your computer before using the scanner again.";
    // One run of the tool: the starting state, the answer to the confirmation box, and what must
    // follow.
    struct Case {
        Arrangement setup;
        int answer;
        const char* state;
        const char* resultCaption;     // of the second box; null: none
        const std::string* resultText;
        bool written;                  // REG_DWORD 1 afterwards (else unchanged)
    } cases[] = {
        {ABSENT_KEY, IDOK, "enabled", "Information", &success, true},
        {ABSENT_KEY, IDCANCEL, "enabled", nullptr, nullptr, false},
        {DWORD_1, IDOK, "disabled", "Information", &success, true},
        {DWORD_2, IDOK, "enabled", "Information", &success, true},
        {DWORD_2, IDCANCEL, "enabled", nullptr, nullptr, false},
        {STRING_1, IDOK, "enabled", "Information", &success, true},
        {DENIED, IDOK, "enabled", "Error", &failure, false},
    };
    // Asserts that the clipboard guard is active before any case relies on ClipboardText.
    WindowsContracts contracts;   // the clipboard as Windows guards it
    ASSERT_TRUE(contracts.Checks("SetClipboardData"));
    for (const Case& c : cases) {
        // Shows the arrangement's number and the answer. For example, "2 OK" is DWORD_2 answered
        // with OK.
        SCOPED_TRACE(std::to_string(c.setup) + (c.answer == IDOK ? " OK" : " Cancel"));
        DeleteKeyTreeForcibly(kUsbKey);
        Arrange(c.setup);
        // Taken while the key is still open to reading, so that DENIED has a real value to compare
        // with.
        const RawValue before = ReadRaw();
        if (c.setup == DENIED)
            SetKeySecurity(kUsbKey, "O:BAG:SYD:P(D;;KA;;;WD)");
        ModalDriver driver;
        driver.Answer({c.answer});
        UsbPowerManagementTool();

        // Asserting the count first keeps boxes()[1] from being indexed when only one box was
        // shown.
        ASSERT_EQ(c.resultCaption ? 2u : 1u, driver.boxes().size());
        EXPECT_EQ("Confirmation", driver.boxes()[0].caption);
        EXPECT_EQ(Message(c.state), driver.boxes()[0].text);
        // The clipboard holds the same message with CRLF line ends.
        EXPECT_EQ(WithCrLf(Message(c.state)), ClipboardText()) << "the whole message, also after Cancel";
        if (c.resultCaption) {
            EXPECT_EQ(c.resultCaption, driver.boxes()[1].caption);
            EXPECT_EQ(*c.resultText, driver.boxes()[1].text);
        }
        // Without lifting the deny entry, ReadRaw would return REG_NONE and never match the
        // REG_DWORD 2 read before.
        if (c.setup == DENIED)
            OpenUp();
        // OK turns every readable arrangement into REG_DWORD 1, including a REG_SZ "1". Cancel, or
        // a denied write, leaves the type and bytes as they were.
        EXPECT_TRUE(ReadRaw() == (c.written ? Dword(1) : before)) << "type " << ReadRaw().type;
    }
}

TEST_F(UsbPowerTest, ToolSaysWhenTheLinksCouldNotBeCopied)
{
    // Another holder keeps the clipboard open, so the tool cannot copy and must show
    // kLinksNotCopied instead.
    ClipboardHolder holder("held elsewhere");
    ASSERT_TRUE(holder.WaitUntilHeld());
    ModalDriver driver;
    driver.Answer({IDCANCEL});
    UsbPowerManagementTool();
    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ(Message("enabled", kLinksNotCopied), driver.boxes()[0].text);
    // Releases the clipboard and waits for it to close before reading it, so the check sees the
    // holder's text.
    holder.ReleaseAfter(0);
    ASSERT_TRUE(holder.WaitUntilClosed());
    EXPECT_EQ("held elsewhere", ClipboardText()) << "the clipboard was left alone";
}

TEST_F(UsbPowerTest, SwitchIsReadAndWrittenOnlyAsADword)
{
    // Both outputs start at 7, so a 0 afterwards shows that the call itself wrote it.
    DWORD value = 7;
    // Cleared so that the error checked next can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(ReadDisableSelectiveSuspend(&value));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError()) << "no key";

    DWORD old = 7;
    EXPECT_TRUE(WriteDisableSelectiveSuspend(0xFFFFFFFF, &old));
    EXPECT_EQ(0u, old) << "nothing held before";
    ASSERT_TRUE(ReadDisableSelectiveSuspend(&value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    // All ones is not "disabled"; only the value 1 shown here counts as disabled.
    EXPECT_FALSE(IsUsbSelectiveSuspendDisabled());
    EXPECT_TRUE(WriteDisableSelectiveSuspend(1, &old));
    // Returning true with an old value of all ones shows that all ones is not used as a failure
    // mark.
    EXPECT_EQ(0xFFFFFFFFu, old) << "an old value of all ones is not a failure";
    EXPECT_TRUE(IsUsbSelectiveSuspendDisabled());

    registry.SetString(kUsbKey, kValue, "1");
    SetLastError(0);
    EXPECT_FALSE(ReadDisableSelectiveSuspend(&value));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATATYPE), GetLastError());
    EXPECT_FALSE(IsUsbSelectiveSuspendDisabled()) << "a string \"1\" is not the switch";
    // The right type but 8 bytes long: the switch needs exactly a 4-byte DWORD.
    registry.SetBytes(kUsbKey, kValue, std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), REG_DWORD);
    EXPECT_FALSE(IsUsbSelectiveSuspendDisabled()) << "8 bytes are not a DWORD";
    EXPECT_TRUE(WriteDisableSelectiveSuspend(1, &old));
    EXPECT_EQ(0u, old) << "an old value that is no DWORD reads as none";

    // With every access denied, both the write and the read fail, and the last error is
    // ERROR_ACCESS_DENIED.
    SetKeySecurity(kUsbKey, "O:BAG:SYD:P(D;;KA;;;WD)");
    SetLastError(0);
    EXPECT_FALSE(WriteDisableSelectiveSuspend(1, &old));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(ReadDisableSelectiveSuspend(&value));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

} // namespace
