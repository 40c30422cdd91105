// The report of a model's driver install or removal, and its texts for the Manage dialog.
#include "driver_run.h"

#include <stdio.h>

#include "windows_error.h"

namespace {

// One row per step that has texts; STEP_NONE has none, so it finds no row and gets no status line.
struct StepTexts {
    DriverStep step;
    const char* running;   // the status line, with the model's name
    const char* failed;    // what failed, after "failed while "
};

const StepTexts kStepTexts[] = {
    {STEP_INSTALL_PACKAGE, "Installing %s drivers...", "installing the driver package"},
    {STEP_REMOVE_PACKAGE, "Removing %s drivers...", "removing the driver package"},
    {STEP_COPY_FILES, "Copying %s driver files...", "copying the driver files into the system folder"},
    {STEP_DELETE_FILES, "Deleting %s driver files...", "deleting the driver files"},
    {STEP_REGISTER_WINDRIVER, "Registering %s drivers with WinDriver...", "registering the driver with WinDriver"},
    {STEP_UNREGISTER_WINDRIVER, "Unregistering %s drivers from WinDriver...",
     "unregistering the driver from WinDriver"},
    {STEP_REGISTER_COM, "Registering %s COM servers...", "registering the COM servers"},
    {STEP_UNREGISTER_COM, "Unregistering %s COM servers...", "unregistering the COM servers"},
};

// Searches the table in order and returns nullptr for STEP_NONE or any step without a row; callers
// then fall back to an empty status line or a bare "failed".
const StepTexts* TextsOf(DriverStep step)
{
    for (const StepTexts& texts : kStepTexts) {
        if (texts.step == step)
            return &texts;
    }
    return nullptr;
}

// "N package(s) <what>", for the parts of the installer's exit code.
void AddCount(std::string& text, unsigned count, const char* what)
{
    // A zero count is left out, so only the nonzero parts appear; the ", " goes before every part
    // but the first.
    if (count == 0)
        return;
    char part[96];
    snprintf(part, sizeof part, "%s%u %s", text.empty() ? "" : ", ", count, what);
    text += part;
}

} // namespace

// Without a callback the announcement is dropped; the step still runs.
void DriverRun::Begin(int modelId, DriverStep step)
{
    if (onStep)
        onStep(context, modelId, step);
}

// Only the first failure is kept, so a later cleanup step cannot hide the cause. It returns false
// so callers can write `Step() || run.Fail(...)`.
bool DriverRun::Fail(DriverStep step, DWORD code)
{
    if (failedStep == STEP_NONE) {
        failedStep = step;
        error = code;
    }
    return false;
}

// Sets hasExitCode, which makes DriverRunOutcome report exitCode instead of error.
bool DriverRun::FailWithExitCode(DriverStep step, DWORD code)
{
    if (failedStep == STEP_NONE) {
        failedStep = step;
        hasExitCode = true;
        exitCode = code;
    }
    return false;
}

std::string DriverStepText(DriverStep step, const char* modelName)
{
    const StepTexts* texts = TextsOf(step);
    if (!texts)
        return std::string();
    // Longer status text is cut to 159 characters.
    char text[160];
    snprintf(text, sizeof text, texts->running, modelName);
    return text;
}

std::string DpinstExitMeaning(DWORD exitCode, bool uninstall)
{
    std::string text;
    // Bits 16–23 count failed packages, bits 8–15 staged ones, and bits 0–7 successes. For
    // example, 0x00010002 gives "1 package(s) could not be installed, 2 installed". The top bits
    // are not read here.
    AddCount(text, (exitCode >> 16) & 0xFF,
             uninstall ? "package(s) could not be removed" : "package(s) could not be installed");
    AddCount(text, (exitCode >> 8) & 0xFF, "copied to the driver store but not installed");
    AddCount(text, exitCode & 0xFF, uninstall ? "removed" : "installed");
    return text.empty() ? (uninstall ? "no package was removed" : "no package was installed") : text;
}

std::string DriverRunOutcome(const DriverRun& run, bool ok, bool install)
{
    if (ok)
        return install ? "installed" : "removed";
    // The exit code wins over error. The removal wording is chosen only when the failed step was
    // STEP_REMOVE_PACKAGE.
    const StepTexts* texts = TextsOf(run.failedStep);
    std::string text = texts ? std::string("failed while ") + texts->failed : "failed";
    char detail[64];
    if (run.hasExitCode) {
        snprintf(detail, sizeof detail, "0x%08lX", static_cast<unsigned long>(run.exitCode));
        text += std::string(": the driver package installer ended with exit code ") + detail + " ("
                + DpinstExitMeaning(run.exitCode, run.failedStep == STEP_REMOVE_PACKAGE) + ")";
    } else if (run.error != 0) {
        // A COM server's failure is an HRESULT, read in hexadecimal.
        snprintf(detail, sizeof detail, (run.error & 0x80000000) ? "0x%08lX" : "%lu",
                 static_cast<unsigned long>(run.error));
        std::string meaning = SystemErrorText(run.error);
        if (!meaning.empty() && meaning.back() == '.')
            meaning.pop_back();   // it is put in brackets within a sentence
        text += std::string(": error ") + detail + (meaning.empty() ? "" : " (" + meaning + ")");
    }
    return text;
}
