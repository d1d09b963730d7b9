#pragma once

#include <QString>

#include <functional>

// SIGINT and SIGTERM in a batch run (--template, --python, --convert). The first signal asks the run to
// stop (the stop function, called on a thread of its own): the current step ends where it can and no
// later step runs, so nothing more is written; the mode then says so with finish(), naming what was
// done, and the process ends with 128 + the signal's number (130, 143). A run whose every step ended
// all the same (the signal came during its last step, which could not stop) ends as if no signal had
// come, and says so with tooLate(). A second signal, or a run that has not ended kGraceSeconds after
// the first, ends the process at once with that status. A run that ended (runEnded) reports how it
// ended, however near the grace time that was.
namespace batchinterruption {

constexpr int kGraceSeconds = 10;
// The origin of what the batch modes themselves log: the helpers' own names would say nothing.
inline const QString kBatchOrigin = QStringLiteral("Batch run");

// Installs the handlers (once), before anything a run leaves behind is made; stop may be called on any
// thread and must not block for long. Every other signal that ends a process and that is not ignored or
// handled already then removes the run folder and ends the process as it would have (its status
// unchanged). A child made by fork() without exec ends on any of these signals as it would without the
// handlers, and never reaches the run's pipe or folder. whereNow, called on a thread of its own when the process is
// ended at once, says how far the run got ("the processing template … stopped in the step …"), empty
// when it cannot tell.
void install(std::function<void()> stop, std::function<QString()> whereNow = {});
// The signal received (SIGINT or SIGTERM), 0 while none was.
int received();
// The run's work is over (its last step or statement returned): from now on the grace time no longer
// ends the process, so the run reports how it ended. Returns the signal received before that (0: none),
// which is the one the run answers for. When the grace time has already begun to end the process, it
// does not return.
int runEnded();
// A folder of the run's own (its copy of the settings; none when empty) that every ending but a kill
// removes: the normal ends remove it themselves; an ending at once, a signal that ends the process (a
// hang-up, a broken pipe, SIGUSR1, SIGALRM …), a crash and an exit() from anywhere remove it through
// removeRunFolder(). The folder holds files and folders of files (at most a few levels deep).
void setRunFolder(const QString& folder);
// Removes the run folder now, with calls a signal handler may make; only in the process that installed
// the handlers, never in a child made from it by fork().
void removeRunFolder();
// Wakes the thread that installed the handlers (the run's main thread) from a wait it is in: a wait
// that a signal's handler may end (one of Python's locks) ends with EINTR; others restart. Any thread.
void wakeMainThread();
// Logs "The run was interrupted by <signal>: <what>" as an error (its console copy goes to standard error) and
// returns the exit status: 128 + the signal's number.
int finish(const QString& what);
// For a run that went to its end although a signal came (during its last step, which could not stop,
// or after it): logs "<signal> came too late to stop <stopped>: <what>" as a warning; the run's exit
// status is its own. A script's template that ran to its end names "the template": the script that
// ran it is stopped all the same.
void tooLate(const QString& what, const QString& stopped = QStringLiteral("the run"));

} // namespace batchinterruption
