#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Imports many instrument files in one call, the front door of every import of a list of files: each
// file by the importer named, or by the first importer (in name order) whose format test accepts it;
// the files are read and parsed on worker threads a few ahead of their turn and handed over one after
// another on the calling thread, in list order, inside one ingestion batch of the data manager, so that
// the channels grow once at the end however many files there are; one task of the session
// with its progress for the whole batch; a refused file is reported and the others go on; the total
// beam is computed once at the end.
class OSTREL_CORE_EXPORT ImportBatch : public QObject
{
    Q_OBJECT
public:
    struct FileResult {
        QString file;
        QString importer;    // empty when no importer accepted the file
        bool imported = false;
        QStringList problems; // the warnings and errors the import of this file logged
    };

    explicit ImportBatch(QObject* parent = nullptr);

    QList<FileResult> run(const QStringList& files, const QString& importer = QString());

    // The worker threads that parse files ahead of their turn: negative (the default) one per core, at
    // most 8; 0 for none, every file imported at its turn.
    void setParseThreads(int threads) { m_parseThreads = threads; }

    // The first importer, in name order, whose format test accepts the file; empty when none does.
    static QString acceptingImporter(const QString& file);

signals:
    void progress(double percent);

private:
    int m_parseThreads = -1;
};
