#pragma once

#include "ptaction.h"
#include "ptfiletext.h"
#include "ptglobal.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include <atomic>

class DataManager;

// An ordered list of steps run in order on the session's data: on the calling thread (run) or, by
// the setting "Multithreading/ProcessingTemplate", on the global pool (runAsync). A run stops after
// a failed step, at a Pause step (the next run resumes after it) or when interruption is requested.
class OSTREL_PT_EXPORT ProcessingTemplate : public QObject
{
    Q_OBJECT
public:
    explicit ProcessingTemplate(DataManager* data);
    ~ProcessingTemplate() override;

    // The list is changed on the application's thread; these read it from any thread (a run on the
    // pool, a signal's watcher asking how far a run got).
    QSharedPointer<PTAction> action(int i) const;
    QList<QSharedPointer<PTAction>> actions() const;
    int n_actions() const;

    void appendAction(QSharedPointer<PTAction> action);
    void insertAction(QSharedPointer<PTAction> action, int index);
    void removeAction(int index);
    void setActions(QList<QSharedPointer<PTAction>> actions);

    void setStartIndex(int index) { m_runStartIndex = index; }
    void setEndIndex(int index) { m_runEndIndex = index; }
    int startIndex() const { return m_runStartIndex; }
    int endIndex() const { return m_runEndIndex; }

    bool isRunning() const { return m_running.load(); }
    bool isInterruptionRequested() const { return m_interrupt.load(); }
    // From any thread: the run stops before its next step, and the step under way where it can.
    void requestInterruption();

    void run();
    void runAsync();
    // With held problems, the warnings and errors a step logs on the run's thread skip the console
    // while it runs; whoever reports the run (ptrunner::RunWatch) shows those its report does not
    // already carry.
    void setStepProblemsHeld(bool held) { m_problemsHeld = held; }
    // Waits for a threaded run started by runAsync, processing events (true when it ended in time).
    bool waitForAsync(int timeoutMs = -1);

    // Replaces the steps by those of a template file; throws std::runtime_error naming the file and
    // the reason when it cannot be read, is larger than kMaximumTemplateBytes, is no template or holds a
    // step that is not an object or whose name or kind is longer than kMaximumNameLength. A step of a
    // kind that cannot be made is read as a PTUnknownAction.
    void read(const QString& path);
    // Writes the steps to a template file. What was not edited since the file was read (or last
    // written) keeps its text: the other keys of the file, every step whose own form did not change,
    // and, in a changed step, the values that did not; a template without edits is written back as
    // read, byte for byte.
    void write(const QString& path);

    static constexpr qint64 kMaximumTemplateBytes = 64LL * 1024 * 1024;
    static constexpr int kMaximumNameLength = 4096;

    // Creates the step class of a kind; null for a kind without class.
    static QSharedPointer<PTAction> createAction(int type, const QString& name = QString());

signals:
    void changed();
    void aboutToAddAction(int index);
    void finishedAddingAction();
    void aboutToRemoveAction(int index);
    void finishedRemovingAction();
    void finished();
    void actionFinished(int);
    void paused();
    void templateProgress(double);
    void actionProgress(double);
    void message(QString msg);

private:
    void connectAction(const QSharedPointer<PTAction>& action);
    // A new run begins: no stop asked of an earlier run applies to it.
    void clearInterruption();
    void runSteps();
    void endRun();
    // The file text of the steps, the file's other keys kept as they are in m_fileText.
    QByteArray fileText(const QList<QByteArray>& stepTexts) const;
    // Takes `text` as the file's text, whose "Actions" are `steps` as `written` gives them now.
    void keepFileText(const QByteArray& text, const QList<QSharedPointer<PTAction>>& steps, const QList<QJsonObject>& written);

    // A step's text in the file last read or written, and what the step wrote of itself then.
    struct StepOrigin
    {
        QByteArray text;
        QJsonObject written;
    };
    QByteArray m_fileText;
    ptfiletext::Node m_fileNode;
    QList<PTAction*> m_fileOrder;
    QHash<const PTAction*, StepOrigin> m_origins;

    DataManager* m_data = nullptr;
    // Guards the list itself (the steps guard their own fields): a thread that stops a run, or
    // reports how far it got, reads it while the run's thread does. No thread walks the member
    // itself outside the lock; each takes a copy (actions()), whose reading never detaches it.
    mutable QMutex m_actionsLock;
    QList<QSharedPointer<PTAction>> m_actions;
    std::atomic<int> m_runStartIndex{0};
    std::atomic<int> m_runEndIndex{-1};
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_interrupt{false};
    std::atomic<bool> m_problemsHeld{false};
    QSet<PTAction*> m_connected;
};
