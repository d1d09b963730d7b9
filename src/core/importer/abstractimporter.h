#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <armadillo>

#include <memory>

// What an importer learns about a file while it parses it, for its own use.
struct ImportedFileMetaData
{
    QString sampleName;
    QString instrumentName;
    QList<double> dwellTimes;
    QList<QPair<QString, QString>> massPairs;
    QStringList channelNames;
    QDateTime acquisitionTime;
};

// Base of every importer plug-in: the format check, the accepted extensions, the import on the
// calling thread or on the global thread pool, the signals through which an import reports, and the
// conversion of instrument time stamps.
class OSTREL_CORE_EXPORT AbstractImporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)

public:
    explicit AbstractImporter(QString machineName = QString());
    ~AbstractImporter() override;

    virtual bool correctFormat() = 0;
    // The extensions read, each with its dot, several separated by ";" (".csv;.txt").
    virtual QString acceptedFileExtensions();

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    QString machineName() const { return m_machineName; }
    void setMachineName(const QString& machineName) { m_machineName = machineName; }

    // True once an import has failed; whoever started it reads it after finished().
    bool failed() const { return m_failed; }
    // True while importData() runs on the pool.
    bool isRunning() const { return m_future.isRunning(); }
    // Deferred deletion that waits for a pool run to return: finished() is emitted inside the run,
    // so an owner that deleted the importer on finished() would pull it from under the pool thread.
    void deleteLaterWhenDone();
    // Waits for a pool run to return (one not yet started is cancelled). Called by the destructor of
    // OstrelPlugin::Instance, while the whole importer still exists.
    void waitForPoolRun();

    // The date-time written by an instrument in the text layout named by format (one of the fixed
    // layouts, or any pattern whose parts are separated by spaces). Invalid when it cannot be read.
    static QDateTime convertTimeStamp(const QString& timeStamp, const QString& format);
    // The time stamp rewritten so that Qt's parser accepts it for the pattern: two-digit fields
    // zero-padded, two-digit years made four-digit (below 80 in this century, else the last one),
    // fractions of a second padded or cut to three digits, missing seconds added, ends trimmed.
    // Returns the rewritten text and the pattern to parse it with.
    static QPair<QString, QString> normaliseTimeStamp(const QString& timeStamp, const QString& format);

public slots:
    virtual void importData() = 0;
    virtual void importDataAsync();

signals:
    void task(QString title);
    void progress(double progress);
    void message(QString message);
    void finished();
    void timeSeriesData(QString typeString, QString name, QVariantMap properties, arma::vec data,
                        arma::vec time = arma::vec());
    void sessionDRSSettings(QVariantMap settings);

protected:
    // The shared run of the instrument importers ends a failed import for them.
    friend class InstrumentImport;

    void setFailed(bool failed = true) { m_failed = failed; }
    ImportedFileMetaData& fileMetaData() { return *m_fileMetaData; }

    QFuture<void> m_future;
    // Made by the first pool run only: a watcher asks the system for its processor count as it is
    // made (a file read), which importers made by the hundred for one folder paid each time.
    std::unique_ptr<QFutureWatcher<void>> m_watcher;

private:
    QFutureWatcher<void>& watcher();
    // importData() on a pool thread: an exception ends the import as a logged failure, so that
    // finished() always comes.
    void runOnPool();

    QString m_fileName;
    QString m_machineName;
    std::unique_ptr<ImportedFileMetaData> m_fileMetaData;
    bool m_failed = false;
    bool m_clearsTaskAtEnd = false;
};
