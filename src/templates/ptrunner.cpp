#include "ptrunner.h"

#include "processingtemplate.h"

#include "log/log.h"
#include "python/ostrelpython.h"
#include "sessionmanager.h"
#include "system/racewindow.h"
#include "system/unattended.h"

#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

std::atomic<bool> g_interrupted{false};
// The template runs under way, outermost first, each with its file and watch, for interruptRun() and
// runProgressNow().
struct RunningTemplate
{
    ProcessingTemplate* t;
    QString file;
    const ptrunner::RunWatch* watch;
};
std::mutex g_runningMutex;
std::vector<RunningTemplate> g_running;
std::mutex g_reportMutex;
std::function<void(const QString&)> g_lateReport;

// Whether the reason already carries the logged text: whole, or what follows its "…: ".
bool alreadySaid(const QString& reason, const QString& text)
{
    if (reason.isEmpty()) return false;
    const int colon = text.indexOf(QStringLiteral(": "));
    return reason.contains(text, Qt::CaseInsensitive) || (colon >= 0 && reason.contains(text.mid(colon + 2), Qt::CaseInsensitive));
}

void writeError(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void ptrunner::interruptRun()
{
    g_interrupted = true;
    std::lock_guard<std::mutex> lock(g_runningMutex);
    for (const RunningTemplate& run : g_running) {
        racewindow::widen();
        run.t->requestInterruption();
    }
}

bool ptrunner::runInterrupted()
{
    return g_interrupted;
}

bool ptrunner::runProgressNow(QString* file, RunProgress* progress)
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    if (g_running.empty()) return false;
    *file = g_running.front().file;
    *progress = g_running.front().watch->progress();
    return true;
}

void ptrunner::setLateInterruptionReport(std::function<void(const QString&)> report)
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_lateReport = std::move(report);
}

void ptrunner::reportLateInterruption(const QString& what)
{
    std::function<void(const QString&)> report;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        report = g_lateReport;
    }
    if (report)
        report(what);
    else
        OvLog().warning(QStringLiteral("The template was asked to stop too late: %1").arg(what));
}

ptrunner::RunScope::RunScope(ProcessingTemplate& t, const QString& file, const RunWatch& watch)
    : m_template(&t)
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    g_running.push_back({&t, QFileInfo(file).absoluteFilePath(), &watch});
}

ptrunner::RunScope::~RunScope()
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    for (auto it = g_running.begin(); it != g_running.end(); ++it)
        if (it->t == m_template) {
            g_running.erase(it);
            break;
        }
}

namespace {
QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names) quoted << QStringLiteral("\"%1\"").arg(name);
    return quoted.join(QStringLiteral(", "));
}
} // namespace

QString ptrunner::stoppedRunText(const QString& file, const RunProgress& progress)
{
    QString text;
    const QString wentOn = progress.wentOnPastStop.size() == 1
                               ? QStringLiteral("the step \"%1\", whose Python code caught the stop raised in it and went on")
                                     .arg(progress.wentOnPastStop.first())
                               : QStringLiteral("the steps %1, whose Python code caught the stop raised in it and went on")
                                     .arg(quotedNames(progress.wentOnPastStop));
    if (progress.reachedEnd() && !progress.wentOnPastStop.isEmpty())
        return QStringLiteral("the processing template %1 ran to its end (the last step, \"%2\", ended), but it was "
                              "stopped in %3.")
            .arg(file, progress.ended.isEmpty() ? QString() : progress.ended.last(), wentOn);
    if (!progress.unfinished.isEmpty()) {
        text = QStringLiteral("the processing template %1 stopped in the step \"%2\", which did not end").arg(file, progress.unfinished);
        if (!progress.unfinishedReason.isEmpty()) text += QStringLiteral(" (%1)").arg(progress.unfinishedReason);
        text += progress.ended.isEmpty() ? QStringLiteral("; no step had ended before it")
                                         : QStringLiteral("; the steps that ended before it: %1").arg(quotedNames(progress.ended));
    } else if (!progress.ended.isEmpty()) {
        text = QStringLiteral("the processing template %1 stopped after the step \"%2\", which ran to its end; the steps "
                              "that ended: %3")
                   .arg(file, progress.ended.last(), quotedNames(progress.ended));
    } else {
        return QStringLiteral("the processing template %1 stopped before its first step; no step ran.").arg(file);
    }
    if (!progress.notRun.isEmpty()) text += QStringLiteral("; the steps not run: %1").arg(quotedNames(progress.notRun));
    if (!progress.wentOnPastStop.isEmpty()) text += QStringLiteral("; it was stopped in %1").arg(wentOn);
    return text + QLatin1Char('.');
}

QString ptrunner::endedRunText(const QString& file, const RunProgress& progress)
{
    if (progress.ended.isEmpty()) return QStringLiteral("the processing template %1 has no step.").arg(file);
    return QStringLiteral("every step of the processing template %1 ended (the last, \"%2\", ran to its end).")
        .arg(file, progress.ended.last());
}

QString ptrunner::noStepText(const QString& file)
{
    return QStringLiteral("The processing template %1 has no step: nothing was done.").arg(file);
}

QString ptrunner::pauseText(const QString& pause, bool resumedPast, const QString& next)
{
    if (resumedPast)
        return QStringLiteral("The step \"%1\" did not pause the run: nobody is there to resume it, so the run went on "
                              "past it.")
            .arg(pause);
    if (next.isEmpty()) return QStringLiteral("The run paused at its last step, \"%1\".").arg(pause);
    return QStringLiteral("The run paused at the step \"%1\": the steps from \"%2\" on did not run; run() again goes on "
                          "from there.")
        .arg(pause, next);
}

QString ptrunner::failureReason(const QString& statusMessage, const QStringList& errors, const QStringList& problems,
                                const QString& note)
{
    QString reason = statusMessage;
    // A message that gives a reason of its own ("…: reason") is left as it is.
    if (!reason.isEmpty() && !reason.contains(QStringLiteral(": "))) {
        // An error the message already carries (whole, or what follows its "…: ") is not repeated.
        QStringList why;
        for (const QString& e : errors)
            if (!alreadySaid(reason, e) && !why.contains(e)) why << e;
        if (!why.isEmpty()) {
            reason += (reason.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(": ")) + why.first();
            if (why.size() > 1) reason += QStringLiteral(" (and %1 more errors logged)").arg(why.size() - 1);
        }
    }
    if (reason.isEmpty()) reason = problems.join(QStringLiteral("; "));
    if (reason.isEmpty()) reason = note;
    if (reason.isEmpty()) reason = QStringLiteral("the step gave no reason");
    return reason;
}

struct ptrunner::RunWatch::State
{
    QList<QMetaObject::Connection> connections;
    // What the current step logged: its warnings and errors, its errors, its last note.
    QStringList stepProblems;
    QStringList stepErrors;
    QString stepNote;
    // With held problems: the entries of the current step that skipped the console.
    bool holdProblems = false;
    QList<LogEntry> held;
    int shownPercent = -1;
    bool failed = false;
    QString failedStep;
    QString reason;
    QStringList warnings;
    // The steps that came to an end in a run, by place, and whether they failed there, and whether a
    // step is under way; read from other threads (runProgressNow) under the lock.
    ProcessingTemplate* watched = nullptr;
    mutable std::mutex progressMutex;
    QMap<int, bool> finished;
    QString unfinishedReason;
    bool stepUnderWay = false;
    int firstStep = 0;
    // The stops raised into Python code when the current step began, and the steps that ended
    // although a stop was raised in their code.
    int stopsAtStepStart = 0;
    QList<int> wentOnPastStop;
};

ptrunner::RunWatch::RunWatch(ProcessingTemplate& t, bool showSteps, bool holdProblems)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.holdProblems = holdProblems;
    s.watched = &t;
    t.setStepProblemsHeld(holdProblems);
    // What a step logs gives the reason of its failure: its warnings and errors when it set no message
    // of its own, else the last note it logged (its selections found none, a channel it names is
    // missing); a message of its own that only says what failed ("The scheme … failed.") gets the
    // first error it logged added, which says why.
    s.connections << QObject::connect(
        &OvLog(), &Log::newEntryAdded, &t,
        [&s](const LogEntry& entry) {
            if (entry.type() == LogEntry::Error || entry.type() == LogEntry::Warning ||
                entry.type() == LogEntry::CriticalError)
                s.stepProblems << entry.message();
            if (entry.type() == LogEntry::Error || entry.type() == LogEntry::CriticalError)
                s.stepErrors << entry.message();
            else if (entry.type() == LogEntry::Info)
                s.stepNote = entry.message();
            // Held back on the run's thread: shown at the step's end unless its reason says it.
            if (s.holdProblems && (LogConsoleSilence::silenced() & LogEntry::LogEntryTypes(entry.type())))
                s.held << entry;
        },
        Qt::DirectConnection);
    const int count = t.n_actions();
    s.connections << QObject::connect(&t, &ProcessingTemplate::message, &t, [&s, showSteps](const QString& name) {
        {
            std::lock_guard<std::mutex> lock(s.progressMutex);
            s.stepUnderWay = true;
            s.stopsAtStepStart = OstrelPython::interruptionsRaised();
        }
        s.stepProblems.clear();
        s.stepErrors.clear();
        s.stepNote.clear();
        s.held.clear();
        if (showSteps) writeError(QStringLiteral("Running step \"%1\"...\n").arg(name));
    });
    // Within a long step (an import of many files) its share done, on one line that is rewritten.
    if (showSteps)
        s.connections << QObject::connect(&t, &ProcessingTemplate::actionProgress, &t, [&s](double p) {
            const int percent = int(qBound(0.0, p, 100.0));
            if (percent == s.shownPercent || percent >= 100) return;
            s.shownPercent = percent;
            writeError(QStringLiteral("\r  %1 %").arg(percent, 3));
        });
    s.connections << QObject::connect(&t, &ProcessingTemplate::actionFinished, &t, [&s, &t, showSteps, count](int i) {
        const auto a = t.action(i);
        racewindow::widen();
        if (showSteps && a) {
            writeError(QStringLiteral("%1[%2/%3] \"%4\" ended\n")
                           .arg(s.shownPercent >= 0 ? QStringLiteral("\r") : QString())
                           .arg(i + 1)
                           .arg(count)
                           .arg(a->name()));
            s.shownPercent = -1;
        }
        QString reported;
        if (a && a->status() == PTAction::DoneWithWarnings) {
            const QString reason = a->statusMessage().isEmpty() ? s.stepProblems.join(QStringLiteral("; ")) : a->statusMessage();
            s.warnings.append(QStringLiteral("The step \"%1\" ended with warnings: %2").arg(a->name(), reason));
            reported = reason;
        }
        if (a && a->status() == PTAction::Failed) {
            s.failed = true;
            const QString reason = failureReason(a->statusMessage(), s.stepErrors, s.stepProblems, s.stepNote);
            s.failedStep = a->name();
            s.reason = reason;
            reported = reason;
        }
        {
            std::lock_guard<std::mutex> lock(s.progressMutex);
            s.finished.insert(i, a && a->status() == PTAction::Failed);
            if (a && a->status() == PTAction::Failed) s.unfinishedReason = s.reason;
            else if (OstrelPython::interruptionsRaised() > s.stopsAtStepStart && !s.wentOnPastStop.contains(i))
                s.wentOnPastStop << i;
            s.stepUnderWay = false;
        }
        // One fault, one message: what the run's report of the step carries is not shown again.
        for (const LogEntry& entry : s.held)
            if (!alreadySaid(reported, entry.message())) OvLog().echo(entry);
        s.held.clear();
    });
}

ptrunner::RunWatch::~RunWatch()
{
    for (const QMetaObject::Connection& c : m_state->connections)
        QObject::disconnect(c);
}

void ptrunner::RunWatch::resumeFrom(int index)
{
    std::lock_guard<std::mutex> lock(m_state->progressMutex);
    m_state->firstStep = index;
}

bool ptrunner::RunWatch::failed() const
{
    return m_state->failed;
}

QString ptrunner::RunWatch::failedStep() const
{
    return m_state->failedStep;
}

QString ptrunner::RunWatch::reason() const
{
    return m_state->reason;
}

QString ptrunner::RunWatch::failure() const
{
    return m_state->failed ? QStringLiteral("The step \"%1\" failed: %2").arg(m_state->failedStep, m_state->reason) : QString();
}

QStringList ptrunner::RunWatch::warnings() const
{
    return m_state->warnings;
}

ptrunner::RunProgress ptrunner::RunWatch::progress() const
{
    const State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.progressMutex);
    RunProgress p;
    for (int i = 0; i < s.watched->n_actions(); ++i) {
        const QString name = s.watched->action(i)->name();
        if (i < s.firstStep && !s.finished.contains(i)) {
            p.ended << name;
        } else if (!s.finished.contains(i)) {
            p.notRun << name;
        } else if (s.finished.value(i)) {
            p.unfinished = name;
            p.unfinishedReason = s.unfinishedReason;
        } else {
            p.ended << name;
        }
    }
    // Steps run in order: the one under way is the first that has not ended.
    if (s.stepUnderWay && p.unfinished.isEmpty() && !p.notRun.isEmpty()) p.unfinished = p.notRun.takeFirst();
    for (int i : s.wentOnPastStop)
        if (i < s.watched->n_actions()) p.wentOnPastStop << s.watched->action(i)->name();
    return p;
}

bool ptrunner::runTemplateFile(const QString& path, const QMap<QString, QVariantMap>& overrides, QString* error,
                               QStringList* warnings, RunProgress* progress, const Prepare& prepare)
{
    ProcessingTemplate t(Session().data());
    try {
        t.read(path);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    for (const auto& a : t.actions()) {
        if (!overrides.contains(a->name())) continue;
        QVariantMap s = a->settings();
        const QVariantMap o = overrides.value(a->name());
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) s.insert(it.key(), it.value());
        a->setSettings(s);
    }
    if (prepare) {
        const QString refusal = prepare(t);
        if (!refusal.isEmpty()) {
            if (error) *error = refusal;
            if (progress)
                for (const auto& a : t.actions()) progress->notRun << a->name();
            return false;
        }
    }
    // On a terminal a batch run shows which step it is at.
    // A batch run reports each fault once: in the step's reason, else as it was logged.
    RunWatch watch(t, unattended::isUnattended() && ::isatty(2), unattended::isUnattended());
    // The Pause steps the run went on past.
    QStringList passedPauses;
    {
        const RunScope scope(t, path, watch);
        // Runs until the end, past Pause steps: nobody is there to resume it. Every run() starts no
        // step once the run was interrupted.
        while (!g_interrupted) {
            t.run();
            const int next = t.startIndex();
            if (watch.failed() || next <= 0) break;
            passedPauses << t.action(next - 1)->name();
            if (next >= t.n_actions()) break;
        }
    }
    if (progress) *progress = watch.progress();
    if (warnings) {
        *warnings << watch.warnings();
        if (t.n_actions() == 0) *warnings << noStepText(QFileInfo(path).absoluteFilePath());
        for (const QString& pause : qAsConst(passedPauses)) *warnings << pauseText(pause, true);
    }
    if (watch.failed() && error) *error = watch.failure();
    return !watch.failed();
}
