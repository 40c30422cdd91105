// Drives UploadArchive for tests as a user would: each login dialog is read and filled (or
// cancelled), each upload dialog is watched until it offers Close and then closed. The login
// and upload dialogs share their caption; they are told apart by their controls.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "modal_driver.h"
#include "upload_archive.h"

// What to type into a login dialog. An empty server leaves the combo box's text as it is.
struct LoginInput {
    std::string userName;
    std::string password;
    std::string locationCode;
    std::string server;
};

// What a login dialog showed when it came up.
struct LoginSeen {
    std::string prompt;
    std::string userName;
    std::string password;
    std::string locationCode;
    std::string serverText;
    std::vector<std::string> servers;    // the combo box's list
    int focusId = 0;                     // the control that had the keyboard focus
    char passwordChar = 0;
};

// What an upload dialog showed: its lines when it came up and when it finished.
struct UploadSeen {
    std::string firstDetail;             // the archive's path
    std::string status;
    std::string detail;
    std::string button;                  // "Close" once finished
    DWORD barPosition = 0;
    DWORD barRange = 0;
    bool finished = false;               // it offered Close within the time allowed
    bool saveOffered = false;            // "Save Archive As..." was shown with Close
};

struct UploadRun {
    UploadArchiveResult result;
    std::vector<LoginSeen> logins;
    std::vector<UploadSeen> uploads;
    std::vector<BoxRecord> boxes;        // message boxes, e.g. a refused input
};

// Runs UploadArchive(archivePath). Login dialogs take `inputs` in turn, each one pressing
// "Upload Files"; an input that is refused (a message box appears, unless it is answered Yes)
// lets the same dialog take the next one. Once the inputs are used up, the next login dialog is cancelled.
// `duringUpload`, if given, acts on each upload dialog as soon as it is visible (e.g. presses
// Cancel); every upload dialog is then given `finishMs` to offer Close. Message boxes are
// answered with `boxAnswers` in turn (IDYES, IDNO, ...), then with OK (or Cancel).
UploadRun RunUploadArchive(const std::string& archivePath, const std::vector<LoginInput>& inputs,
                           const std::function<void(HWND)>& duringUpload = nullptr, DWORD finishMs = 60000,
                           const std::vector<int>& boxAnswers = {});

// Presses button `id` of `dialog` the way a click does.
void Press(HWND dialog, int id);
