#include "processingtemplate.h"

#include "actions/ptactions.h"
#include "commonui/commonui.h"
#include "ptrunner.h"

#include "log/log.h"
#include "sessionmanager.h"
#include "system/racewindow.h"
#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

ProcessingTemplate::ProcessingTemplate(DataManager* data)
    : m_data(data)
{
    setProperty("task_title", QStringLiteral("Processing Template"));
    connect(this, &ProcessingTemplate::finished, this, [this] { m_runStartIndex = 0; });
    connect(this, &ProcessingTemplate::message, &Session(),
            [this](const QString& text) { Session().updateTaskMessage(text, this); });
    connect(this, &ProcessingTemplate::templateProgress, &Session(),
            [this](double p) { Session().updateTaskProgress(p, this); });
    connect(&m_watcher, &QFutureWatcher<void>::finished, &Session(), [this] { Session().clearTask(this); },
            Qt::QueuedConnection);
    if (!QSettings().value("Multithreading/ProcessingTemplate", false).toBool())
        connect(this, &ProcessingTemplate::templateProgress, this, [] { QCoreApplication::processEvents(); },
                Qt::DirectConnection);
}

ProcessingTemplate::~ProcessingTemplate()
{
    // A threaded run still going works on this object: stop it between steps and wait.
    if (m_future.isRunning()) {
        requestInterruption();
        // A step may be waiting for this thread (a Pause box, a QA/QC module's run): keep serving it.
        const bool ownThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        while (ownThread && m_future.isRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        m_future.waitForFinished();
    }
    Session().clearTask(this);
    // Steps that outlive the template (held by undo commands or scripts) no longer reach it.
    for (PTAction* a : qAsConst(m_connected)) disconnect(a, nullptr, this, nullptr);
    m_connected.clear();
    const QMutexLocker lock(&m_actionsLock);
    m_actions.clear();
}

QSharedPointer<PTAction> ProcessingTemplate::action(int i) const
{
    const QMutexLocker lock(&m_actionsLock);
    return m_actions.value(i);
}

QList<QSharedPointer<PTAction>> ProcessingTemplate::actions() const
{
    const QMutexLocker lock(&m_actionsLock);
    return m_actions;
}

int ProcessingTemplate::n_actions() const
{
    const QMutexLocker lock(&m_actionsLock);
    return m_actions.size();
}

void ProcessingTemplate::connectAction(const QSharedPointer<PTAction>& action)
{
    // A step is connected once for its life: a reorder or a second setActions must not double the
    // relays.
    if (!action || m_connected.contains(action.data())) return;
    m_connected.insert(action.data());
    PTAction* raw = action.data();
    connect(raw, &QObject::destroyed, this, [this, raw] {
        m_connected.remove(raw);
        m_origins.remove(raw);
    });
    connect(raw, &PTAction::changed, this, &ProcessingTemplate::changed);
    QWeakPointer<PTAction> weak = action;
    connect(raw, &PTAction::progress, this, [this, weak](double p) {
        const QSharedPointer<PTAction> a = weak.toStrongRef();
        const QList<QSharedPointer<PTAction>> list = actions();
        const int k = list.lastIndexOf(a);
        const int n = list.size();
        if (n > 0) emit templateProgress((p / 100.0 + k) / n * 100.0);
        emit actionProgress(p);
    });
}

void ProcessingTemplate::appendAction(QSharedPointer<PTAction> action)
{
    emit aboutToAddAction(n_actions());
    {
        const QMutexLocker lock(&m_actionsLock);
        m_actions.append(action);
    }
    connectAction(action);
    emit finishedAddingAction();
    emit changed();
}

void ProcessingTemplate::insertAction(QSharedPointer<PTAction> action, int index)
{
    index = qBound(0, index, n_actions());
    emit aboutToAddAction(index);
    {
        const QMutexLocker lock(&m_actionsLock);
        m_actions.insert(index, action);
    }
    connectAction(action);
    emit finishedAddingAction();
    emit changed();
}

void ProcessingTemplate::removeAction(int index)
{
    emit aboutToRemoveAction(index);
    {
        const QMutexLocker lock(&m_actionsLock);
        if (index >= 0 && index < m_actions.size()) m_actions.removeAt(index);
    }
    emit finishedRemovingAction();
}

void ProcessingTemplate::setActions(QList<QSharedPointer<PTAction>> actions)
{
    bool replaced = false;
    {
        const QMutexLocker lock(&m_actionsLock);
        replaced = actions != m_actions;
        if (replaced) m_actions = actions;
    }
    if (replaced)
        for (const auto& a : std::as_const(actions)) connectAction(a);
    emit changed();
}

void ProcessingTemplate::requestInterruption()
{
    // The run sees the flag before its next step, whichever step the walk below has reached.
    m_interrupt = true;
    const QList<QSharedPointer<PTAction>> list = actions();
    for (const auto& a : list) {
        racewindow::widen();
        a->requestInterruption();
        qDebug().noquote() << QStringLiteral("Interruption requested for action %1").arg(a->name());
    }
}

void ProcessingTemplate::clearInterruption()
{
    m_interrupt = false;
    const QList<QSharedPointer<PTAction>> list = actions();
    for (const auto& a : list) a->clearInterruption();
}

void ProcessingTemplate::endRun()
{
    emit finished();
    m_running = false;
    m_runStartIndex = 0;
    m_runEndIndex = -1;
}

void ProcessingTemplate::run()
{
    clearInterruption();
    runSteps();
}

void ProcessingTemplate::runSteps()
{
    m_running = true;
    const QList<QSharedPointer<PTAction>> list = actions();
    if (m_runStartIndex == 0)
        for (const auto& a : list) {
            a->setStatus(PTAction::Ready);
            a->setProgress(0);
        }
    const int endIndex = m_runEndIndex;
    const int end = endIndex < 0 ? list.size() : endIndex;
    // A step given a value it cannot take fails before any step runs: the run stops there rather
    // than after the steps before it changed the session. It is the first step the run starts.
    int start = m_runStartIndex;
    for (int i = start; i < end && i < list.size(); ++i)
        if (!list.at(i)->unknownChoiceMessage().isEmpty()) {
            start = i;
            break;
        }
    for (int i = start; i < end && i < list.size(); ++i) {
        // A batch run that was asked to stop (a signal) starts no step of any template again, also
        // when the request came just before this run cleared its own flag.
        if (m_interrupt || ptrunner::runInterrupted()) break;
        racewindow::widen();
        const QSharedPointer<PTAction> a = list.at(i);
        qDebug().noquote() << "Running" << a->name();
        emit message(a->name());
        try {
            // What the step logs without an origin of its own is the step's.
            const LogOriginScope origin(QStringLiteral("Template step \"%1\"").arg(a->name()));
            std::optional<LogConsoleSilence> held;
            if (m_problemsHeld) held.emplace(LogEntry::Warning | LogEntry::Error | LogEntry::CriticalError);
            a->runStep();
        } catch (const std::exception& e) {
            // A step that throws fails and ends the run; the template never stays "running".
            OvLog().errorWithOrigin(QStringLiteral("The step \"%1\" failed: %2").arg(a->name(), QString::fromUtf8(e.what())),
                                    QString::fromLatin1(Q_FUNC_INFO));
            a->setStatus(PTAction::Failed, QString::fromUtf8(e.what()));
        } catch (...) {
            OvLog().errorWithOrigin(QStringLiteral("The step \"%1\" failed with an unknown error.").arg(a->name()),
                                    QString::fromLatin1(Q_FUNC_INFO));
            a->setStatus(PTAction::Failed, QStringLiteral("Unknown error"));
        }
        racewindow::widen();
        emit actionFinished(i);
        if (a->status() == PTAction::Failed) break;
        if (a->type() == PTAction::Pause) {
            m_runStartIndex = i + 1;
            qDebug().noquote() << "m_runStartIndex = " << m_runStartIndex.load();
            emit paused();
            m_running = false;
            return;
        }
        if (i == list.size() - 1) break;
    }
    endRun();
}

void ProcessingTemplate::runAsync()
{
    const QList<QSharedPointer<PTAction>> list = actions();
    const int endIndex = m_runEndIndex;
    const int end = endIndex < 0 ? list.size() : std::min<int>(endIndex, list.size());
    for (int i = m_runStartIndex; i < end; ++i) list.at(i)->promptUserForMissingData();
    Session().registerTask(this);
    if (QSettings().value("Multithreading/ProcessingTemplate", false).toBool()) {
        // Set here, before the pool thread starts: a Stop pressed before the run's first step is a
        // stop (not a second run) and still stops it.
        clearInterruption();
        m_running = true;
        m_future = QtConcurrent::run(QThreadPool::globalInstance(), [this] { runSteps(); });
        if (m_watcher.future() != m_future) m_watcher.setFuture(m_future);
        return;
    }
    run();
    Session().clearTask(this);
}

bool ProcessingTemplate::waitForAsync(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_future.isRunning()) {
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return true;
}

namespace {

// The last member of an object named `key` (the one Qt's reader keeps), -1 when there is none.
int lastMember(const ptfiletext::Node& node, const QString& key)
{
    for (int i = node.keys.size() - 1; i >= 0; --i)
        if (node.keys.at(i) == key) return i;
    return -1;
}

} // namespace

QByteArray ProcessingTemplate::fileText(const QList<QByteArray>& stepTexts) const
{
    QByteArray list = "[";
    for (int i = 0; i < stepTexts.size(); ++i) list += (i > 0 ? ",\n        " : "\n        ") + stepTexts.at(i);
    list += stepTexts.isEmpty() ? "]" : "\n    ]";
    const ptfiletext::Node& top = m_fileNode;
    // A file that began with a byte-order mark keeps it.
    const QByteArray mark = ptfiletext::byteOrderMark(m_fileText);
    if (top.kind != '{') return mark + "{\n    \"Actions\": " + list + "\n}\n";
    // The file's other keys ("Version", a note) stay where and as they were.
    const int actions = lastMember(top, QStringLiteral("Actions"));
    QByteArray out = mark + "{";
    bool first = true;
    for (int i = 0; i < top.keys.size(); ++i) {
        if (top.keys.at(i) == QLatin1String("Actions") && i != actions) continue;
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += m_fileText.mid(top.keyBegin.at(i), top.keyEnd.at(i) - top.keyBegin.at(i)) + ": ";
        out += i == actions ? list : m_fileText.mid(top.children.at(i).begin, top.children.at(i).end - top.children.at(i).begin);
    }
    if (actions < 0) out += QByteArray(first ? "\n    " : ",\n    ") + "\"Actions\": " + list;
    return out + "\n}\n";
}

void ProcessingTemplate::keepFileText(const QByteArray& text, const QList<QSharedPointer<PTAction>>& steps,
                                      const QList<QJsonObject>& written)
{
    m_fileText = text;
    m_fileOrder.clear();
    m_origins.clear();
    if (!ptfiletext::scan(m_fileText, m_fileNode) || m_fileNode.kind != '{') {
        m_fileNode = ptfiletext::Node();
        return;
    }
    const int actions = lastMember(m_fileNode, QStringLiteral("Actions"));
    const ptfiletext::Node* list = actions >= 0 ? &m_fileNode.children.at(actions) : nullptr;
    for (int i = 0; i < steps.size(); ++i) {
        m_fileOrder << steps.at(i).data();
        if (!list || list->kind != '[' || i >= list->children.size()) continue;
        const ptfiletext::Node& step = list->children.at(i);
        m_origins.insert(steps.at(i).data(), {m_fileText.mid(step.begin, step.end - step.begin), written.value(i)});
    }
}

void ProcessingTemplate::write(const QString& path)
{
    QList<QByteArray> stepTexts;
    QList<QJsonObject> written;
    const QList<QSharedPointer<PTAction>> steps = actions();
    bool unchanged = !m_fileText.isEmpty() && m_fileOrder.size() == steps.size();
    for (int i = 0; i < steps.size(); ++i) {
        const QSharedPointer<PTAction>& a = steps.at(i);
        QJsonObject o;
        a->write(o);
        written << o;
        const auto origin = m_origins.constFind(a.data());
        ptfiletext::Node node;
        if (origin != m_origins.constEnd() && ptfiletext::scan(origin->text, node)) {
            stepTexts << ptfiletext::merge(origin->text, node, origin->written, o, 2);
            unchanged = unchanged && m_fileOrder.at(i) == a.data() && origin->written == o;
        } else {
            stepTexts << ptfiletext::fresh(o, 2);
            unchanged = false;
        }
    }
    const QByteArray text = unchanged ? m_fileText : fileText(stepTexts);
    SafeSaveFile file(path);
    const QString shown = QFileInfo(path).absoluteFilePath();
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("[ProcessingTemplate::write] couldn't open the specified file %1 for writing: %2.")
                                     .arg(shown, file.errorString())
                                     .toStdString());
    if (file.write(text) != text.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("[ProcessingTemplate::write] couldn't write the specified file %1: %2.")
                                     .arg(shown, file.errorString())
                                     .toStdString());
    keepFileText(text, steps, written);
    OvLog().information(QStringLiteral("Saved template to %1").arg(path));
    CommonUI::updateRecentTemplates(path);
}

void ProcessingTemplate::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("[ProcessingTemplate::read] couldn't open the specified file %1: %2")
                                     .arg(QFileInfo(path).absoluteFilePath(), file.errorString())
                                     .toStdString());
    const auto refuse = [&path](const QString& why) {
        throw std::runtime_error(QStringLiteral("[ProcessingTemplate::read] %1 %2").arg(path, why).toStdString());
    };
    // A template is a small text: a larger file is refused before it is read (a device or a pipe is
    // read no further than the limit).
    const auto tooLarge = [&refuse](qint64 size) {
        refuse(QStringLiteral("is refused: it holds %1 bytes, more than the %2 bytes (64 MB) a template may have.")
                   .arg(size)
                   .arg(kMaximumTemplateBytes));
    };
    if (!file.isSequential() && file.size() > kMaximumTemplateBytes) tooLarge(file.size());
    QByteArray bytes;
    while (bytes.size() <= kMaximumTemplateBytes) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty()) break;
        bytes += chunk;
    }
    if (bytes.size() > kMaximumTemplateBytes) tooLarge(bytes.size());
    file.close();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // An unparsable file is refused as a whole and the current steps stay.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error(
            QStringLiteral("[ProcessingTemplate::read] couldn't parse the specified file: %1 (%2 at byte %3)")
                .arg(path, error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object"))
                .arg(error.offset)
                .toStdString());
    // An empty object is an empty template; anything else must hold its steps as a list under "Actions"
    // (a file that does not would run nothing and look like a success).
    const QJsonObject top = doc.object();
    const QJsonValue actions = top.value("Actions");
    if (!actions.isArray() && !top.isEmpty())
        refuse(actions.isUndefined()
                   ? QStringLiteral("is no processing template: it holds no \"Actions\" list of steps.")
                   : QStringLiteral("is no processing template: its \"Actions\" is not a list of steps."));
    // The whole file is read before the list changes: a step that throws leaves the current steps.
    QList<QSharedPointer<PTAction>> loaded;
    QList<QJsonObject> written;
    const QJsonArray array = actions.toArray();
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue v = array.at(i);
        if (!v.isObject()) refuse(QStringLiteral("is refused: its step %1 is not a step object.").arg(i + 1));
        const QJsonObject o = v.toObject();
        // Names and kinds are short texts; one of megabytes is no name (and would be shown, logged and
        // drawn whole).
        for (const char* key : {"Name", "Type"}) {
            const int length = o.value(key).toString().size();
            if (length > kMaximumNameLength)
                refuse(QStringLiteral("is refused: the \"%1\" of its step %2 is %3 characters long, more than the "
                                      "%4 characters a step's name or kind may have.")
                           .arg(QLatin1String(key))
                           .arg(i + 1)
                           .arg(length)
                           .arg(kMaximumNameLength));
        }
        QSharedPointer<PTAction> a = createAction(PTAction::stringAsType(o.value("Type").toString()));
        // A kind this program cannot make is kept as it is (so the template opens and can be mended), and a
        // run fails at it.
        if (!a) a = QSharedPointer<PTUnknownAction>::create(QString());
        try {
            a->read(o);
        } catch (const std::exception& e) {
            throw std::runtime_error(QStringLiteral("[ProcessingTemplate::read] step %1 (\"%2\") of %3: %4")
                                         .arg(i + 1)
                                         .arg(o.value("Name").toString(), path, QString::fromUtf8(e.what()))
                                         .toStdString());
        }
        a->setTemplateFile(QFileInfo(path).absoluteFilePath());
        // A key no step of its kind reads (a misspelt one) is named now; the step's run ends with warnings.
        const QString unused = a->unknownSettingsMessage();
        if (!unused.isEmpty())
            OvLog().warning(QStringLiteral("The step \"%1\" of the processing template %2: %3")
                                .arg(a->name(), QFileInfo(path).absoluteFilePath(), unused));
        loaded << a;
        // What the step writes of itself as read: a later save writes anew only what differs from it.
        QJsonObject own;
        a->write(own);
        written << own;
    }
    {
        const QMutexLocker lock(&m_actionsLock);
        m_actions.clear();
    }
    // The steps read are a new template: its next run starts at its first step, not where a run of
    // the steps it replaces paused.
    m_runStartIndex = 0;
    m_runEndIndex = -1;
    for (const auto& a : loaded) appendAction(a);
    keepFileText(bytes, loaded, written);
    CommonUI::updateRecentTemplates(path);
    emit changed();
}
