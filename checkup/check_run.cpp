// CheckRun: a thread per asked check, and a watch thread that cuts off checks past their bound.
// The checks' threads share the state with the run through a shared pointer, so one that is
// let go (cut off, or still running when the dialog closes) never touches freed memory.
#include "check_run.h"

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "windows_error.h"

namespace {

// Deadlines use the steady clock, so a change of the wall clock neither cuts a check off early nor
// holds it past its bound.
typedef std::chrono::steady_clock Clock;

// Runs one check, turning whatever it throws into "Could not check".
CheckResult RunGuarded(const std::function<CheckResult()>& check)
{
    // CWindowsError is caught before std::exception so that its context and code reach
    // CouldNotCheck and become the system's text.
    try {
        return check();
    } catch (const CWindowsError& error) {
        return CouldNotCheck(error.Context(), error.Code());
    } catch (const std::exception& error) {
        return {CheckState::CouldNotCheck, std::string("The check failed: ") + error.what()};
    } catch (...) {
        return {CheckState::CouldNotCheck, "The check failed."};
    }
}

} // namespace

// The CheckRun and each detached check thread own this together, so it lives until the last of
// them lets go.
struct CheckRun::Shared {
    struct Pending {
        size_t row;
        // The ticket tells apart asks of the same row. A replaced ask's thread finds no entry with
        // its ticket, and its answer is dropped.
        unsigned ticket;
        Clock::time_point deadline;
        DWORD boundMs;
    };

    HWND window;
    UINT message;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    unsigned nextTicket = 0;
    std::vector<Pending> pending;
    std::vector<CheckAnswer> answers;
    std::thread watch;

    // Takes the answer of ask `ticket`, unless it was cut off or replaced. Called with `lock` held.
    void Deliver(size_t row, CheckResult result)
    {
        // Each answer posts one message, but TakeAnswers takes the whole list, so a later message
        // may find the list already empty.
        answers.push_back({row, std::move(result)});
        PostMessageA(window, message, 0, 0);
    }

    void Answer(unsigned ticket, CheckResult result)
    {
        std::lock_guard<std::mutex> hold(lock);
        // No match means the watch cut this ask off, Ask replaced it, or the destructor cleared
        // it, and the result is discarded.
        for (size_t i = 0; i < pending.size(); ++i) {
            if (pending[i].ticket == ticket) {
                const size_t row = pending[i].row;
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                Deliver(row, std::move(result));
                // This wakes the watch so that it works out the earliest deadline again without
                // the erased ask.
                wake.notify_all();
                return;
            }
        }
    }

    // The watch: cuts off every check whose bound has passed.
    void Watch()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!stopping) {
            if (pending.empty()) {
                wake.wait(hold);
                continue;
            }
            Clock::time_point earliest = pending.front().deadline;
            for (const Pending& ask : pending)
                earliest = std::min(earliest, ask.deadline);
            // The wait also ends on a notify or a spurious wake-up. The scan below then removes
            // only the asks that are really past due, and the loop works out the next deadline
            // again.
            wake.wait_until(hold, earliest);
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < pending.size();) {
                if (pending[i].deadline > now) {
                    ++i;
                    continue;
                }
                // The entry is copied because erasing it makes a reference to it invalid.
                const Pending late = pending[i];
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                char what[128];
                snprintf(what, sizeof what, "The check did not finish within %lu ms",
                         static_cast<unsigned long>(late.boundMs));
                Deliver(late.row, CouldNotCheck(what, ERROR_TIMEOUT));
            }
        }
    }
};

CheckRun::CheckRun(HWND window, UINT message) : m_shared(std::make_shared<Shared>())
{
    m_shared->window = window;
    m_shared->message = message;
    // The watch captures a plain pointer, which holds because the destructor joins it while
    // m_shared is still alive.
    Shared* shared = m_shared.get();
    m_shared->watch = std::thread([shared] { shared->Watch(); });
}

CheckRun::~CheckRun()
{
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->stopping = true;
        m_shared->pending.clear();
        m_shared->answers.clear();
        m_shared->wake.notify_all();
    }
    // The join comes after the lock is released, since Watch must take the lock to see stopping.
    m_shared->watch.join();
}

void CheckRun::Ask(size_t row, const CheckDefinition& check)
{
    unsigned ticket;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        // An earlier pending ask for the same row is dropped, so only the newest ticket can still
        // deliver for that row.
        for (size_t i = 0; i < m_shared->pending.size(); ++i) {
            if (m_shared->pending[i].row == row) {
                m_shared->pending.erase(m_shared->pending.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        ticket = ++m_shared->nextTicket;
        m_shared->pending.push_back({row, ticket, Clock::now() + std::chrono::milliseconds(check.boundMs), check.boundMs});
        m_shared->wake.notify_all();
    }
    // The thread keeps its own copy of the shared pointer and the check function, so it can still
    // run after the CheckRun is gone.
    std::shared_ptr<Shared> shared = m_shared;
    std::function<CheckResult()> run = check.run;
    try {
        std::thread([shared, ticket, run] { shared->Answer(ticket, RunGuarded(run)); }).detach();
    } catch (const std::exception&) {
        m_shared->Answer(ticket, CouldNotCheck("The check could not be started", ERROR_NOT_ENOUGH_MEMORY));
    }
}

bool CheckRun::Running() const
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return !m_shared->pending.empty();
}

std::vector<CheckAnswer> CheckRun::TakeAnswers()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    std::vector<CheckAnswer> taken;
    // The swap hands over every answer and empties the shared list in one step under the lock.
    taken.swap(m_shared->answers);
    return taken;
}
