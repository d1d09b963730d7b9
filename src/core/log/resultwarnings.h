#pragma once

#include "log/log.h"
#include "ostrelcore_global.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

// Warnings that explain a result a run could not give or that cannot be used (no internal standard
// for a selection, no reference value, a fit that failed), as against notes that touch no result.
// Both are logged as warnings; a result warning also reaches every collector alive, from any thread,
// so the one who runs a scheme (the template's scheme step, a scheme's run() from Python) knows that
// the run ended with warnings and which.
class OSTREL_CORE_EXPORT ResultWarnings
{
public:
    ResultWarnings();
    ~ResultWarnings();
    ResultWarnings(const ResultWarnings&) = delete;
    ResultWarnings& operator=(const ResultWarnings&) = delete;

    // Logs the warning (as Log::warningWithOrigin does) and hands it to every collector alive.
    static void warn(const QString& message, const QString& origin = QString(),
                     const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());

    // Hands a warning that is in the log already (one a scheme's script logged itself) to every
    // collector alive, without logging it again.
    static void collect(const QString& message);

    // One text for a fault many selections of a group share: "12 selections of Spots have no
    // internal standard: Spots_1, Spots_2, Spots_3 (and 9 more)"; `has` and `have` are the words
    // for one selection and for several.
    static QString aboutSelections(const QString& group, const QStringList& selections, const QString& has,
                                   const QString& have);

    // Logs the grouped warning (aboutSelections) and tells every collector alive that it named these
    // selections of the group, so that a later look at results the run did not give names them no more.
    static void warnAboutSelections(const QString& group, const QStringList& selections, const QString& has,
                                    const QString& have, const QString& origin = QString(),
                                    LogSite site = LogSite::here());

    // The warnings given while the collector lived, in order, each text once.
    QStringList messages() const;
    // Whether a warning given while the collector lived named the selection of the group.
    bool named(const QString& group, const QString& selection) const;

private:
    void add(const QString& message, const QString& group = QString(), const QStringList& selections = QStringList());

    mutable std::mutex m_mutex;
    QStringList m_messages;
    QSet<QString> m_named;
};
