// Running checks off the dialog's thread: each asked check runs on a thread of its own, so that
// one that hangs holds up no other, and is cut off at its bound ("Could not check" with the
// system's text for a timeout) while the others still answer. Answers are announced by a posted
// message and taken on the dialog's thread.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "checks.h"

struct CheckAnswer {
    size_t row;           // the index the check was asked under
    CheckResult result;
};

class CheckRun {
public:
    // Answers are announced by posting `message` (no parameters) to `window`.
    CheckRun(HWND window, UINT message);
    // Stops the watch and drops answers not yet taken. A check still running is let go: it
    // ends on its own thread and its answer is dropped.
    ~CheckRun();
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    // Runs `check` for `row`, instead of any answer still to come for that row.
    void Ask(size_t row, const CheckDefinition& check);
    // True while an asked check has not answered.
    bool Running() const;
    // The answers that have come since the last call, in the order they came.
    std::vector<CheckAnswer> TakeAnswers();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
