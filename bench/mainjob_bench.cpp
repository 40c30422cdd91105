// Main-job benchmark: drives the real Supportal.exe (beside this program) from outside: the
// gathering, then Additional File(s) with the given files, then RUNS times Send, login and
// upload, timing each from pressing Send until the upload dialog reads "Upload complete.", and
// Close, Cancel back to the Send Files dialog. Prints one line per run, then ends the program.
// The server is the client's WebServicesUrl setting (the script sets it).
//   mainjob_bench FOLDER "NAME" "NAME" ... RUNS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_clock.h"
#include "remote_ui.h"
#include "resource.h"

namespace {

const char kWelcome[] = "Duvozo Zurorar Idirova";
const char kMain[] = "Duvozo Zurorar Idirova - Supportal";
const char kSendFiles[] = "Duvozo Zurorar Idirova - Send Files";
const char kUploadFiles[] = "Duvozo Zurorar Idirova - Upload Files";

std::string BinaryFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\'));
}

int Fail(const char* what)
{
    fprintf(stderr, "mainjob_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Fail("usage: mainjob_bench FOLDER NAME... RUNS");
    const int runs = atoi(argv[argc - 1]);
    std::string names;
    for (int i = 2; i < argc - 1; ++i)
        names += std::string("\"") + argv[i] + "\" ";

    DrivenProgram program(BinaryFolder() + "\\Supportal.exe", "", BinaryFolder());
    HWND welcome = program.WaitForDialog(kWelcome, IDC_WELCOME_TEXT, 60000);
    if (!welcome)
        return Fail("no welcome dialog");
    PostButton(welcome, IDOK);
    HWND main = program.WaitForDialog(kMain);
    if (!main)
        return Fail("no main dialog");
    PostButton(main, IDC_SEND_FILES);
    HWND files = program.WaitForDialog(kSendFiles, 0, 120000);
    if (!files)
        return Fail("no Send Files dialog");

    PostButton(files, IDC_SENDFILES_ADDITIONAL);
    HWND open = program.WaitForDialog("Open");
    HWND box = open ? GetDlgItem(open, 0x47C) : nullptr;   // cmb13, the file name box
    if (!open || !TypeIntoOpenDialog(open, argv[1]) || !WaitFor([&] { return RemoteText(box).empty(); }, 5000))
        return Fail("the open-file dialog did not go to the folder");
    Sleep(300);
    if (!TypeIntoOpenDialog(open, names) || !WaitFor([&] { return !IsWindow(open); }, 10000))
        return Fail("the open-file dialog did not take the files");
    printf("chosen: %s files, %s\n", RemoteText(GetDlgItem(files, IDC_SENDFILES_COUNT)).c_str(),
           RemoteText(GetDlgItem(files, IDC_SENDFILES_TOTAL_SIZE)).c_str());

    for (int run = 1; run <= runs; ++run) {
        const double start = NowSeconds();
        PostButton(files, IDC_SENDFILES_SEND);
        HWND login = program.WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD, 120000);
        if (!login)
            return Fail("no login dialog");
        SetRemoteText(GetDlgItem(login, IDC_LOGIN_PASSWORD), "bench");
        PostButton(login, IDC_LOGIN_UPLOAD);
        HWND upload = program.WaitForDialog(kUploadFiles, IDC_UPLOAD_BAR);
        if (!upload)
            return Fail("no upload dialog");
        HWND status = GetDlgItem(upload, IDC_UPLOAD_STATUS);
        HWND close = GetDlgItem(upload, IDCANCEL);
        std::string text;
        double end = 0;
        while (end == 0) {
            text = RemoteText(status);
            if (text == "Upload complete." || RemoteText(close) == "Close")
                end = NowSeconds();
            else
                Sleep(1);
        }
        text = RemoteText(status);   // the outcome, once the dialog offers Close
        printf("run %d: %.3f s, %s\n", run, end - start, text.c_str());
        fflush(stdout);
        PostButton(upload, IDCANCEL);
        login = program.WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD, 30000, login);
        if (!login)
            return Fail("the login dialog did not come back");
        PostButton(login, IDCANCEL);
        files = program.WaitForDialog(kSendFiles, 0, 30000, files);
        if (!files)
            return Fail("the Send Files dialog did not come back");
    }
    PostButton(files, IDCANCEL);
    main = program.WaitForDialog(kMain);
    if (main)
        PostButton(main, IDCANCEL);
    program.WaitForExit(15000);
    return 0;
}
