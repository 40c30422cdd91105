// The Manage dialog's status columns, answered on a worker thread of their own so that the
// dialog never waits for the INF store searches or the device enumerations behind them. The
// worker posts a message when answers are ready; the dialog takes them on its own thread.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

enum StatusColumn { STATUS_DRIVER = 1, STATUS_DEVICE = 2 };

// One cell to answer: the driver status (DriverStatusText) or device status (DeviceStatusText)
// of model `modelId`, shown in list row `row`.
struct StatusQuestion {
    int row;
    int modelId;
    StatusColumn column;
};

struct StatusAnswer {
    int row;
    StatusColumn column;
    const char* text;   // one of the status texts, which are static
};

class StatusRefresh {
public:
    // Answers are announced by posting `message` (no parameters) to `window`.
    StatusRefresh(HWND window, UINT message);
    // Tells the worker to stop and waits until it has; answers not yet taken are dropped.
    ~StatusRefresh();
    StatusRefresh(const StatusRefresh&) = delete;
    StatusRefresh& operator=(const StatusRefresh&) = delete;

    // True while a refresh has questions left or waits to begin.
    bool Running() const;
    // Asks `questions` in order, instead of whatever refresh runs or waits: the answers of
    // that one stop coming, also those not yet taken.
    void Start(std::vector<StatusQuestion> questions);
    // Drops the refresh that runs: the worker gives it up after the question it is in, and
    // none of its answers come.
    void Cancel();
    // Waits until the worker is between questions: after Cancel, it then holds nothing (no COM
    // server loaded, no INF file open) until the next Start. Blocks; a dialog calls it from a
    // thread of its own and goes on answering.
    void WaitBetweenQuestions();
    // The answers that have come since the last call, in the order asked. A question that
    // threw passes its exception on here.
    std::vector<StatusAnswer> TakeAnswers();

private:
    void Work();
    // Answers one question; an exception is kept for the dialog's thread.
    void Ask(const StatusQuestion& question, unsigned generation);

    HWND m_window;
    UINT m_message;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    unsigned m_generation = 0;                // of the refresh asked for last
    std::vector<StatusQuestion> m_waiting;    // its questions, until the worker takes them
    bool m_asking = false;                    // the worker is inside a refresh
    bool m_inQuestion = false;                // the worker is answering a question
    std::condition_variable m_betweenQuestions;
    std::vector<StatusAnswer> m_answers;
    std::exception_ptr m_failure;
    std::thread m_worker;                     // last: starts once the rest is ready
};
