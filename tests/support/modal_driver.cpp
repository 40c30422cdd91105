// The CBT hook behind ModalDriver.
#include "modal_driver.h"

#include "remote_ui.h"

namespace {

// The hook procedure is static and finds its driver through this per-thread pointer, so only the
// latest driver on a thread receives the hook's calls.
thread_local ModalDriver* t_driver = nullptr;
const UINT_PTR kScriptTimer = 0x5C21;

bool IsDialogWindow(HWND window)
{
    char className[32];
    return GetClassNameA(window, className, sizeof className) && lstrcmpA(className, "#32770") == 0;
}

} // namespace

std::string WindowText(HWND window)
{
    char text[4096] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string MessageBoxText(HWND box)
{
    return RemoteMessageBoxText(box);
}

ModalDriver::ModalDriver()
{
    t_driver = this;
    // The hook watches this thread only, where the modal loops of the code under test run.
    m_hook = SetWindowsHookExA(WH_CBT, HookProc, nullptr, GetCurrentThreadId());
}

ModalDriver::~ModalDriver()
{
    UnhookWindowsHookEx(m_hook);
    t_driver = nullptr;
}

void ModalDriver::Answer(std::initializer_list<int> buttons)
{
    // Appended, so answers queued by several calls are used in call order.
    m_answers.insert(m_answers.end(), buttons);
}

void ModalDriver::OnDialog(const std::string& caption, std::function<void(HWND)> script)
{
    // A second script for the same caption replaces the first.
    m_scripts[caption] = std::move(script);
}

LRESULT CALLBACK ModalDriver::HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (t_driver) {
        // A destroyed window leaves m_seen, so a later window that gets the same handle is treated
        // as new.
        if (code == HCBT_ACTIVATE)
            t_driver->OnActivate(reinterpret_cast<HWND>(wParam));
        else if (code == HCBT_DESTROYWND)
            t_driver->m_seen.erase(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ModalDriver::OnActivate(HWND window)
{
    if (!IsDialogWindow(window) || !m_seen.insert(window).second)
        return;  // not a dialog, or activated again after a box it owned closed
    const std::string caption = WindowText(window);
    // Only a dialog's first activation is recorded, scripted or not.
    m_activations.push_back(caption);

    if (m_scripts.count(caption)) {
        SetTimer(window, kScriptTimer, 10, ScriptTimerProc);
        return;
    }

    BoxRecord box;
    box.caption = caption;
    box.text = MessageBoxText(window);
    box.owner = GetWindow(window, GW_OWNER);
    if (!m_answers.empty()) {
        box.answer = m_answers.front();
        m_answers.pop_front();
    } else {
        // With no queued answer; GetDlgItem gives null when the box has no OK button.
        box.answer = GetDlgItem(window, IDOK) ? IDOK : IDCANCEL;
    }
    m_boxes.push_back(box);
    // Posted rather than sent, so the click is handled by the box's own modal loop once activation
    // is over; lParam is the button's handle, null if the box lacks that button.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(box.answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, box.answer)));
}

void CALLBACK ModalDriver::ScriptTimerProc(HWND window, UINT, UINT_PTR, DWORD)
{
    // Activation comes before a dialog is shown: the modal loop shows it once it is idle, so
    // keep ticking until then and run the script on the dialog as the user sees it.
    if (!IsWindowVisible(window))
        return;
    // The timer is killed before the script runs, so the script runs only once even if it pumps
    // messages.
    KillTimer(window, kScriptTimer);
    if (!t_driver)
        return;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The script is looked up by the current caption, so a dialog retitled since its activation
    // runs none.
    auto script = t_driver->m_scripts.find(WindowText(window));
    if (script != t_driver->m_scripts.end())
        script->second(window);
}
