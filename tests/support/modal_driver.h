// Drives modal dialogs and message boxes from inside their own modal loops, so that no test
// ever waits for a person. A WH_CBT hook on this thread sees every window being activated:
// - a dialog with a script registered for its caption runs that script once, from a timer
//   inside its modal loop (SendMessage a command there and the dialog acts on it at once);
// - any other dialog (a message box) is recorded and answered with the next queued button.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct BoxRecord {
    std::string caption;
    std::string text;
    int answer;
    HWND owner;      // the window the box belongs to (disabled while it is up), or null
};

class ModalDriver {
public:
    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Buttons (IDOK, IDRETRY, ...) to press in the next message boxes, in order. With none
    // left, a box is answered with IDOK when it has that button, else IDCANCEL.
    void Answer(std::initializer_list<int> buttons);

    // Runs `script` once inside the modal loop of each dialog captioned `caption`.
    void OnDialog(const std::string& caption, std::function<void(HWND)> script);

    const std::vector<BoxRecord>& boxes() const { return m_boxes; }
    // Captions of the windows activated, in order.
    const std::vector<std::string>& activations() const { return m_activations; }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK ScriptTimerProc(HWND window, UINT, UINT_PTR, DWORD);
    void OnActivate(HWND window);

    HHOOK m_hook;
    std::deque<int> m_answers;
    std::map<std::string, std::function<void(HWND)>> m_scripts;
    std::set<HWND> m_seen;
    std::vector<BoxRecord> m_boxes;
    std::vector<std::string> m_activations;
};

// Text of a window (a dialog's control, a caption).
std::string WindowText(HWND window);

// The message shown by a message box (its text, not its caption).
std::string MessageBoxText(HWND box);
