#pragma once

#include "ptglobal.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class ProcessingTemplate;

namespace ptrunner {
// How far a run got, step by step: the steps that ended (with or without warnings), in run order; the
// step under way that did not end (it failed, or an interruption stopped it) and its reason; the steps
// that never started. A run went to its end when every step ended.
struct RunProgress
{
    QStringList ended;
    QString unfinished;
    QString unfinishedReason;
    QStringList notRun;
    // The steps that ended although a stop was raised in their Python code (which caught it and went
    // on): their work is not what it would have been, so a run with one was stopped, not too late.
    QStringList wentOnPastStop;
    bool reachedEnd() const { return unfinished.isEmpty() && notRun.isEmpty(); }
};

// Reads a template file, applies overrides (step name -> settings merged over that step's), runs
// every step on the calling thread and returns whether the run ended without a failed step. Errors
// (an unreadable file, a failed step) are described in *error; steps that ended with warnings are
// named with their messages in *warnings; how far the run got is in *progress (left empty when the
// file cannot be read).
// `prepare`, when given, is called with the template read and the overrides applied, before any step
// runs: a text it returns fails the run with that text as the error, and no step runs.
using Prepare = std::function<QString(ProcessingTemplate&)>;
OSTREL_PT_EXPORT bool runTemplateFile(const QString& path, const QMap<QString, QVariantMap>& overrides = {},
                                      QString* error = nullptr, QStringList* warnings = nullptr,
                                      RunProgress* progress = nullptr, const Prepare& prepare = {});
// From any thread (a signal's watcher): every template run under way (runTemplateFile, a script's
// PTPyInterface::run) stops its current step where the step can stop (a step that cannot, an import or
// a database write, runs to its end), and runs no further step; a run that starts later, of any
// template, stops before its first.
OSTREL_PT_EXPORT void interruptRun();
// Whether interruptRun() was called.
OSTREL_PT_EXPORT bool runInterrupted();
// From any thread: how far the outermost template run under way has got, its file and, as one that
// did not end, its step under way; false when none runs.
OSTREL_PT_EXPORT bool runProgressNow(QString* file, RunProgress* progress);
// How far an interrupted run got, as a batch run says it: "the processing template <file> stopped in
// the step "…", which did not end (…); the steps that ended before it: …; the steps not run: …." The
// steps whose Python code went on past the stop are named too; a run whose every step ended so says
// that the stop was raised in that code.
OSTREL_PT_EXPORT QString stoppedRunText(const QString& file, const RunProgress& progress);
// How a run that went to its end although interruptRun() came during it ended: "every step of the
// processing template <file> ended (the last, "…", ran to its end)." (or that it has no step).
OSTREL_PT_EXPORT QString endedRunText(const QString& file, const RunProgress& progress);
// What a template run from a script reports when interruptRun() came during its last step, which ran to
// its end, so that the run went to its end (or to its Pause step): `what` says how it ended. The batch
// modes say it as they say a signal that came too late; by default it is a warning in the log.
OSTREL_PT_EXPORT void setLateInterruptionReport(std::function<void(const QString& what)> report);
OSTREL_PT_EXPORT void reportLateInterruption(const QString& what);

// What a run of a template without steps says: "The processing template <file> has no step: nothing
// was done."
OSTREL_PT_EXPORT QString noStepText(const QString& file);
// What a run that stopped at the Pause step `pause` says when nobody resumes it there: a batch run
// (resumedPast) goes on past it; a script's run ends there, its next run going on from `next` (empty
// when no step follows).
OSTREL_PT_EXPORT QString pauseText(const QString& pause, bool resumedPast, const QString& next = QString());

// Why a step failed, as a run reports it: the step's own message, with the first error it logged
// (`errors`) added when the message only says what failed; else the warnings and errors it logged
// (`problems`); else its last note; else that it gave no reason.
OSTREL_PT_EXPORT QString failureReason(const QString& statusMessage, const QStringList& errors, const QStringList& problems,
                                       const QString& note);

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

    // For a run that goes on from `index` (after a Pause step): the steps before it ended in an
    // earlier run.
    void resumeFrom(int index);

    bool failed() const;
    // The failed step's name and the reason, and both as one sentence: The step "…" failed: ….
    QString failedStep() const;
    QString reason() const;
    QString failure() const;
    // One line per step that ended with warnings: The step "…" ended with warnings: ….
    QStringList warnings() const;
    // How far the runs of the template got: each of its steps ended, did not end, or never started.
    RunProgress progress() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// While it lives, the run of `t` under way (its file, its watch) is one that interruptRun() stops and
// runProgressNow() reports; runs may nest (a template's Python step running another template).
class OSTREL_PT_EXPORT RunScope
{
public:
    RunScope(ProcessingTemplate& t, const QString& file, const RunWatch& watch);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    ProcessingTemplate* m_template;
};
} // namespace ptrunner
