// Saving and loading session files: the session starts the session-file plug-ins, follows them
// through its task registry, keeps its file name and flags, and announces the end.
#include "sessionmanager.h"

#include "datamanager/datamanager.h"
#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "log/logentry.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <memory>

namespace {

const char* const kIncomingRMData = "IncomingSessionRMData";
const QString kUnsaved = QStringLiteral("Unsaved");

QString withoutFolder(const QString& path)
{
    return QFileInfo(path).fileName();
}

// What went wrong while a load ran: the problems it logged, kept across the reset that discards
// the partly loaded session (a reset empties the log).
QVector<QSharedPointer<LogEntry>> problemsSince(unsigned long first)
{
    QVector<QSharedPointer<LogEntry>> problems;
    const QVector<QSharedPointer<LogEntry>> entries = OvLog().entries();
    for (int i = int(first); i < entries.size(); ++i) {
        const LogEntry::LogEntryType type = entries.at(i)->type();
        if (type == LogEntry::Warning || type == LogEntry::Error || type == LogEntry::CriticalError)
            problems.append(entries.at(i));
    }
    return problems;
}

} // namespace

void SessionManager::loadSession(QString fileName)
{
    emit beginSessionImport();

    const unsigned long logStart = OvLog().messageCount();
    // A failed load must leave nothing behind that a later save would write over the file: the
    // partly loaded session is discarded and the session has no file name.
    const auto failLoad = [this, fileName, logStart](AbstractImporter* importer) {
        const QVector<QSharedPointer<LogEntry>> problems = problemsSince(logStart);
        setProperty(kIncomingRMData, QVariant());
        if (importer) clearTask(importer); // its own task must not keep the reset from happening
        if (!newSession()) {
            // Other work still runs on this session: keep it, but unnamed and marked as changed.
            m_sessionFileName = QStringLiteral("");
            m_sessionModified = true;
            emit sessionFileNameChanged(kUnsaved);
        }
        for (const QSharedPointer<LogEntry>& e : problems)
            OvLog().newEntryWithOrigin(e->message(), e->origin(), e->type(), e->time());
        OvLog().errorWithOrigin(tr("The session %1 could not be loaded.").arg(fileName),
                                QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        emit finishedSessionImport();
        m_ioInProgress = false;
    };
    // The end of a load is handled once: by the finish handler, or where starting the import threw.
    const auto handled = std::make_shared<bool>(false);
    const auto start = [this, &failLoad, handled](AbstractImporter* importer) {
        m_ioInProgress = true;
        try {
            importer->importDataAsync();
        } catch (const std::exception& e) {
            OvLog().errorWithOrigin(
                tr("The import of %1 failed: %2").arg(importer->fileName(), QString::fromUtf8(e.what())),
                OV_ORIGIN);
            *handled = true;
            importer->deleteLaterWhenDone();
            failLoad(importer);
            return false;
        }
        return true;
    };

    if (fileName.endsWith(QLatin1String("pxp"))) {
        // A session of the previous product generation.
        AbstractImporter* importer = nullptr;
        try {
            importer = Plugins().createImporter(QStringLiteral("Ostrel 3 Importer"));
        } catch (const std::exception&) {
            importer = nullptr;
        }
        if (!importer) {
            qCDebug(lcSession) << "Attemped to load ostrel 3 session but couldn't get the ostrel 3 importer!";
            return;
        }
        const QString derivedName = fileName.left(fileName.size() - 3) + QStringLiteral("ov4");
        QPointer<AbstractImporter> guard(importer);
        connect(
            importer, &AbstractImporter::finished, this,
            [this, guard, derivedName, failLoad, handled]() {
                if (*handled) return;
                *handled = true;
                const bool ok = guard && !guard->failed();
                if (guard) guard->deleteLaterWhenDone();
                if (!ok) {
                    failLoad(guard);
                    return;
                }
                if (QFileInfo::exists(derivedName)) {
                    // Saving under that name would overwrite a session the user already has.
                    OvLog().warningWithOrigin(
                        tr("The session file %1 already exists; the imported session is left "
                           "without a file name, choose one when saving it.")
                            .arg(derivedName),
                        QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
                    m_sessionFileName = QStringLiteral("");
                    emit sessionFileNameChanged(kUnsaved);
                } else {
                    m_sessionFileName = derivedName;
                    emit sessionFileNameChanged(withoutFolder(m_sessionFileName));
                }
                emit finishedSessionImport();
                emit m_data->selectionGroupsChanged();
                emit m_data->selectionsChanged();
                emit m_data->dataChanged();
                m_ioInProgress = false;
            },
            Qt::QueuedConnection);
        importer->setFileName(fileName);
        if (!start(importer)) return;
    } else {
        AbstractImporter* importer = Plugins().sessionImporter();
        if (!importer) {
            OvLog().errorWithOrigin(
                tr("The session %1 cannot be loaded: the session importer is not available.").arg(fileName),
                QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
            return;
        }
        importer->setFileName(fileName);
        QPointer<AbstractImporter> guard(importer);
        connect(importer, &AbstractImporter::task, this, [this, guard]() {
            if (guard) registerTask(guard);
        });
        connect(importer, &AbstractImporter::message, this, [this, guard](const QString& message) {
            if (guard) updateTaskMessage(message, guard);
        });
        connect(importer, &AbstractImporter::progress, this, [this, guard](double progress) {
            if (guard) updateTaskProgress(progress, guard);
        });
        connect(importer, &AbstractImporter::finished, m_data, &DataManager::dataChanged);
        connect(
            importer, &AbstractImporter::finished, this,
            [this, guard, fileName, failLoad, handled]() {
                if (*handled) return;
                *handled = true;
                const bool ok = guard && !guard->failed();
                if (guard) guard->deleteLaterWhenDone();
                if (!ok) {
                    failLoad(guard);
                    return;
                }
                m_sessionFileName = fileName;
                emit sessionFileNameChanged(withoutFolder(m_sessionFileName));
                // Reference-material data arrives with the import, so it is compared once the
                // import is over, also when it ran on the pool.
                try {
                    checkIncomingRMData();
                } catch (const std::exception& e) {
                    OvLog().errorWithOrigin(
                        tr("The reference-material data stored in %1 could not be read: %2")
                            .arg(fileName, QString::fromUtf8(e.what())),
                        OV_ORIGIN);
                }
                emit finishedSessionImport();
                emit m_data->selectionGroupsChanged();
                emit m_data->selectionsChanged();
                m_sessionModified = false;
                m_ioInProgress = false;
            },
            Qt::QueuedConnection);
        if (!start(importer)) return;
    }

    m_sessionModified = false;
    m_calibrationModified = false;
}

void SessionManager::saveSession(QString fileName)
{
    AbstractExporter* exporter = Plugins().sessionExporter();
    if (!exporter) {
        OvLog().errorWithOrigin(tr("The session cannot be saved: the session exporter is not available."),
                                QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        return;
    }
    if (!fileName.isEmpty()) {
        exporter->setFileName(fileName);
        m_sessionFileName = fileName;
    } else if (!m_sessionFileName.isEmpty()) {
        exporter->setFileName(m_sessionFileName);
    } else {
        delete exporter;
        OvLog().debugWithOrigin(QStringLiteral("Session save requested without a filename... aborted"),
                                QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        return;
    }

    const QString target = exporter->fileName();
    const auto handled = std::make_shared<bool>(false);
    // The session counts as stored only when the exporter succeeded; otherwise leaving it would
    // lose the changes without a question.
    const auto finish = [this, target, handled](AbstractExporter* exporter, bool threw) {
        if (*handled) return;
        *handled = true;
        const bool ok = !threw && exporter && !exporter->failed();
        if (exporter) {
            exporter->deleteLaterWhenDone();
            // Its work is over: the object lives on until its run has returned on its thread, but its
            // task must not keep what follows the save (a new session above all) from happening.
            clearTask(exporter);
        }
        if (!ok)
            OvLog().errorWithOrigin(tr("The session could not be saved to %1.").arg(target),
                                    QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        emit finishedSessionExport();
        if (ok) m_sessionModified = false;
        m_ioInProgress = false;
    };

    QPointer<AbstractExporter> guard(exporter);
    connect(exporter, &AbstractExporter::task, this, [this, guard]() {
        if (guard) registerTask(guard);
    });
    connect(exporter, &AbstractExporter::message, this, [this, guard](const QString& message) {
        if (guard) updateTaskMessage(message, guard);
    });
    connect(exporter, &AbstractExporter::progress, this, [this, guard](int progress) {
        if (guard) updateTaskProgress(double(progress), guard);
    });
    connect(
        exporter, &AbstractExporter::finished, this, [finish, guard]() { finish(guard, false); },
        Qt::QueuedConnection);

    m_ioInProgress = true;
    try {
        exporter->exportDataAsync();
    } catch (const std::exception& e) {
        OvLog().errorWithOrigin(tr("The export to %1 failed: %2").arg(target, QString::fromUtf8(e.what())),
                                OV_ORIGIN);
        finish(guard, true);
    }
    emit sessionFileNameChanged(withoutFolder(m_sessionFileName));
}
