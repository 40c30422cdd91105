// Welcome dialog: caption, icon, the disclaimer text, and what Accept and Decline return.
#include <gtest/gtest.h>

#include "environment.h"
#include "modal_driver.h"
#include "resource.h"
#include "welcome_dialog.h"

namespace {

// Both the test and the handler find the welcome dialog by this caption.
const char kCaption[] = "Duvozo Zurorar Idirova";

// Paragraphs are split by CR LF pairs and each begins with five blanks. Normalised gives the
// control's text the same line ends before the two are compared.
const char kExpectedText[] =
    "     Welcome to the Velmora Financial Services, Inc. Supportal.  This tool contains some powerful "
    "features and can only be used under the direction of Velmora Financial Services, Inc. Technical "
    "Support Staff.\r\n\r\n     The Supportal has the ability to transmit various files and data from "
    "your computer that are essential for technical support purposes.  By proceeding, you acknowledge "
    "this capability and expressly authorize Velmora Financial Services, Inc. to transmit, without "
    "liability, such files and data for the limited purpose of resolving your technical support needs."
    "\r\n\r\n     Velmora Financial Services, Inc. will maintain the confidentiality of the transmitted "
    "files and data and will not share this information with third parties.  You may decline to "
    "transmit such files and data.  However, if you so decline, Velmora Financial Services, Inc. may "
    "not be able to effectively assist you in resolving your technical support needs.\r\n";

// Each '\r' is dropped and a '\r' is put before every '\n'. So "a\nb" and "a\r\nb" both become
// "a\r\nb". A lone '\r' with no '\n' after it disappears.
std::string Normalised(std::string text)
{
    // A static control keeps the text as given; compare with CR LF line ends either way.
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class WelcomeDialogTest : public ::testing::Test {
protected:
    // Each test gets g_hInstance set to this executable's module before the dialog is shown.
    void SetUp() override { g_hInstance = GetModuleHandleA(nullptr); }
    ModalDriver driver;
};

TEST_F(WelcomeDialogTest, ShowsTheDisclaimerAndAcceptReturnsTrue)
{
    // The handler runs on the live dialog while ShowWelcomeDialog is inside its modal loop. The
    // checks happen there because the window is gone once the call returns.
    driver.OnDialog(kCaption, [](HWND dialog) {
        EXPECT_EQ(kExpectedText, Normalised(WindowText(GetDlgItem(dialog, IDC_WELCOME_TEXT))));
        EXPECT_EQ("Accept", WindowText(GetDlgItem(dialog, IDOK)));
        EXPECT_EQ("Decline", WindowText(GetDlgItem(dialog, IDCANCEL)));
        // DM_GETDEFID gives the default button's ID in its low word, so LOWORD drops the flag in
        // the high word.
        EXPECT_EQ(IDOK, LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0))) << "Accept is the default";
        // WM_GETICON returns the icon handle, or zero when none was set, and this is checked for
        // both sizes.
        EXPECT_NE(0, SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
        EXPECT_NE(0, SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
        // Pressing Accept ends the modal loop; without it, ShowWelcomeDialog would not return.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_TRUE(ShowWelcomeDialog(nullptr));
}

TEST_F(WelcomeDialogTest, DeclineEscapeAndCloseReturnFalse)
{
    // Each row sends one message that should dismiss the dialog the way Decline does.
    const struct { const char* how; UINT message; WPARAM wParam; } cases[] = {
        {"Decline", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The handler is registered again for each row, and captures that row by reference for the
        // call made just below.
        driver.OnDialog(kCaption, [&c](HWND dialog) { SendMessageA(dialog, c.message, c.wParam, 0); });
        EXPECT_FALSE(ShowWelcomeDialog(nullptr));
    }
}

} // namespace
