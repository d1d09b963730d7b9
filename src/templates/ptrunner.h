#pragma once

#include "ptglobal.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class ProcessingTemplate;

namespace ptrunner {
// Reads a template file, applies overrides (step name -> settings merged over that step's), runs
// every step on the calling thread and returns whether the run ended without a failed step. Errors
// (an unreadable file, a failed step) are described in *error; steps that ended with warnings are
// named with their messages in *warnings.
OSTREL_PT_EXPORT bool runTemplateFile(const QString& path, const QMap<QString, QVariantMap>& overrides = {},
                                      QString* error = nullptr, QStringList* warnings = nullptr);
// From any thread (a signal's watcher): the run of runTemplateFile under way stops its current step
// where the step can stop, and runs no further step; a run that starts later stops before its first.
OSTREL_PT_EXPORT void interruptRun();
// Whether interruptRun() was called.
OSTREL_PT_EXPORT bool runInterrupted();

// Follows the runs of a template while it lives: the step that failed and why (its own message, with
// the error it logged that says why, else what it logged), and the steps that ended with warnings.
// With `showSteps` each step's start, share done and end are shown on standard error. With
// `holdProblems` the warnings and errors a step logs on the run's thread reach the console at the
// step's end, and only those that the step's failure or warnings do not already carry.
class OSTREL_PT_EXPORT RunWatch
{
public:
    explicit RunWatch(ProcessingTemplate& t, bool showSteps = false, bool holdProblems = false);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    bool failed() const;
    // The failed step's name and the reason, and both as one sentence: The step "…" failed: ….
    QString failedStep() const;
    QString reason() const;
    QString failure() const;
    // One line per step that ended with warnings: The step "…" ended with warnings: ….
    QStringList warnings() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
} // namespace ptrunner
