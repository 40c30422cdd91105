// The status worker: one thread per Manage dialog, asleep between refreshes.
#include "status_refresh.h"

#include <objbase.h>

#include "scanner_models.h"

// m_worker is declared last, so it is initialised after every other member and Work never sees a
// half-built object.
StatusRefresh::StatusRefresh(HWND window, UINT message)
    : m_window(window), m_message(message), m_worker(&StatusRefresh::Work, this)
{
}

StatusRefresh::~StatusRefresh()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        // The new generation makes the question in progress drop its answer in Ask instead of
        // posting it, and join then waits for that question to end.
        ++m_generation;
    }
    m_wake.notify_one();
    m_worker.join();
}

bool StatusRefresh::Running() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // m_waiting covers a Start the worker has not yet taken, and m_asking covers the refresh it is
    // working through.
    return m_asking || !m_waiting.empty();
}

void StatusRefresh::Start(std::vector<StatusQuestion> questions)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A new generation stops the worker's loop before its next question and makes Ask discard
        // the answer of the one in progress.
        ++m_generation;
        m_waiting = std::move(questions);
        m_answers.clear();
    }
    m_wake.notify_one();
}

void StatusRefresh::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // No notify is needed, because the worker wakes on m_wake only when questions wait, and Cancel
    // leaves none.
    ++m_generation;
    m_waiting.clear();
    m_answers.clear();
}

void StatusRefresh::WaitBetweenQuestions()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_betweenQuestions.wait(guard, [this] { return !m_inQuestion; });
}

std::vector<StatusAnswer> StatusRefresh::TakeAnswers()
{
    std::vector<StatusAnswer> answers;
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap leaves m_answers empty, so the next Ask posts a fresh message; the exception is
        // rethrown only after the lock is released.
        answers.swap(m_answers);
        failure = m_failure;
        m_failure = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
    return answers;
}

void StatusRefresh::Ask(const StatusQuestion& question, unsigned generation)
{
    const char* text = nullptr;
    std::exception_ptr failure;
    try {
        // This runs without the lock, so Start, Cancel and TakeAnswers go on while the status call
        // searches or enumerates.
        text = question.column == STATUS_DRIVER ? DriverStatusText(question.modelId)
                                                : DeviceStatusText(question.modelId);
    } catch (...) {
        failure = std::current_exception();
    }
    bool announce = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (generation != m_generation)
            return;   // given up meanwhile: the answer goes nowhere
        // Only the first result after a take posts the message: when two answers come before the
        // dialog takes them, one message brings both.
        announce = m_answers.empty() && !m_failure;
        if (failure)
            m_failure = failure;
        else
            m_answers.push_back({question.row, question.column, text});
    }
    if (announce)
        PostMessageA(m_window, m_message, 0, 0);
}

void StatusRefresh::Work()
{
    // The RDM status asks COM for its servers' ProgIDs.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_asking = false;
        m_wake.wait(guard, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            break;
        const std::vector<StatusQuestion> questions = std::move(m_waiting);
        // It is cleared after the move because a moved-from vector is left unspecified, and the
        // wait must see it empty.
        m_waiting.clear();
        const unsigned generation = m_generation;
        m_asking = true;
        for (const StatusQuestion& question : questions) {
            // A Start or Cancel since the questions were taken ends this refresh here.
            if (generation != m_generation)
                break;
            m_inQuestion = true;
            guard.unlock();
            Ask(question, generation);
            guard.lock();
            m_inQuestion = false;
            m_betweenQuestions.notify_all();
        }
    }
    guard.unlock();
    // CoUninitialize balances only a CoInitializeEx that succeeded, S_FALSE included.
    if (SUCCEEDED(com))
        CoUninitialize();
}
