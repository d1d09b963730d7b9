#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class AbstractImporter;
class DataManager;

// Judges one import by what the importer itself says and did, as the import action does: the import
// counts when the importer reports no failure and the session gained something it did not hold when
// the watch began (a channel, a sample, an imported-file record, a laser-log sample). No record of the
// imported path is required: an XRF map makes channels and samples only, a script importer may make
// channels alone, the container importers name their records by the entries they read, and a session
// file replaces the session with the records it holds.
class OSTREL_CORE_EXPORT ImportOutcome
{
public:
    // Notes what the data manager holds now; take it just before the importer runs.
    explicit ImportOutcome(DataManager* data);

    // Whether the data manager holds a record that it did not hold when the watch began; true as well
    // when the import replaced the data manager itself.
    bool addedSomething() const;
    // Whether the import counts as done: the importer did not fail and something was added.
    bool imported(const AbstractImporter* importer) const;

private:
    // A list that only grows during an import, or is emptied and filled anew when a session file
    // replaces the session: its size and its last entry tell whether it gained anything.
    struct Mark
    {
        int size = 0;
        QWeakPointer<QObject> last;
    };
    template <class T>
    static Mark markOf(const QList<QSharedPointer<T>>& list);
    template <class T>
    static bool grew(const Mark& before, const QList<QSharedPointer<T>>& now);

    // Held weakly: an importer that replaces the session may replace its data manager too.
    QPointer<DataManager> m_data;
    bool m_watching = false;
    Mark m_channels;
    Mark m_samples;
    Mark m_files;
    Mark m_logSamples;
};
