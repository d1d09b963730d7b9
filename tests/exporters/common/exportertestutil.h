#pragma once

#include "readback.h"
#include "testenv.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// What one export run showed: its signals in order, its log entries, where it ran.
struct ExportRun
{
    int finished = 0;
    QStringList events; // "message: …" and "progress: n", in the order emitted
    QVector<QSharedPointer<LogEntry>> log;
    bool failed = false;
    QString fileName;
    bool ranOnCallingThread = true;

    QStringList logOf(LogEntry::LogEntryTypes types) const
    {
        QStringList texts;
        for (const auto& e : log) {
            if (types.testFlag(e->type()))
                texts << e->message();
        }
        return texts;
    }
    QVector<QSharedPointer<LogEntry>> entriesOf(LogEntry::LogEntryTypes types) const
    {
        QVector<QSharedPointer<LogEntry>> out;
        for (const auto& e : log) {
            if (types.testFlag(e->type()))
                out << e;
        }
        return out;
    }
};

// The real instrument exports beside the project ("../shared/testdata/outside" from its root), or
// where OSTREL_OUTSIDE_DATA points (a checkout that lies elsewhere).
inline QString outsideData()
{
    const QByteArray elsewhere = qgetenv("OSTREL_OUTSIDE_DATA");
    if (!elsewhere.isEmpty())
        return QString::fromLocal8Bit(elsewhere);
    return QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside"));
}

// Runs one export by plug-in name, on the calling thread or the pool, and waits for its end.
inline ExportRun runExport(const QString& plugin, const QString& fileName, const QVariantMap& config,
                           bool pool = false)
{
    QSettings().setValue(QStringLiteral("Multithreading/Exporters"), pool);
    ExportRun run;
    std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(plugin));
    if (!exporter) {
        ADD_FAILURE() << "no exporter " << plugin.toStdString();
        return run;
    }
    ExportConfig c;
    c.name = QStringLiteral("test");
    c.type = 1;
    c.config = config;
    exporter->setConfig(c);
    exporter->setFileName(fileName);
    QThread* caller = QThread::currentThread();
    QObject receiver;
    QObject::connect(exporter.get(), &AbstractExporter::finished, &receiver, [&run] { ++run.finished; });
    QObject::connect(exporter.get(), &AbstractExporter::message, &receiver,
                     [&run](const QString& m) { run.events << QStringLiteral("message: ") + m; });
    QObject::connect(exporter.get(), &AbstractExporter::progress, &receiver,
                     [&run](int p) { run.events << QStringLiteral("progress: %1").arg(p); });
    QObject::connect(
        exporter.get(), &AbstractExporter::message, exporter.get(),
        [&run, caller] {
            if (QThread::currentThread() != caller)
                run.ranOnCallingThread = false;
        },
        Qt::DirectConnection);
    const unsigned long before = OvLog().messageCount();
    exporter->exportDataAsync();
    EXPECT_TRUE(ostreltest::waitFor([&] { return run.finished > 0 && !exporter->isRunning(); }, 60000));
    ostreltest::processEvents();
    for (unsigned long i = before; i < OvLog().messageCount(); ++i)
        run.log << OvLog().entryAt(i);
    run.failed = exporter->failed();
    run.fileName = exporter->fileName();
    QSettings().remove(QStringLiteral("Multithreading/Exporters"));
    return run;
}

// A "TotalBeam" of ones on the session's index time and a laser log of one line scan, from (0, 50, 2)
// at `start` to (100, 50, 2) ten seconds later, with a rectangular spot of 40 x 20: what the position
// and spot-size cells of an export are worked out from.
inline void addLineScan(const QSharedPointer<OstrelArray>& index, double start)
{
    DataManager* data = Session().data();
    auto beam = QSharedPointer<TimeSeriesData>::create(
        "TotalBeam", TimeSeriesData::tsIntermediate, index, QSharedPointer<OstrelArray>::create(index->n_elem, arma::fill::ones));
    data->registerTimeSeries(TimeSeriesData::tsIntermediate, beam, true);
    auto log = QSharedPointer<ImportedLaserLogFile>::create();
    const auto set = [&log](ImportedLaserLogFile::LaserArrayName name, const OstrelArray& v) {
        log->setLaserData(name, QSharedPointer<OstrelArray>::create(v));
    };
    set(ImportedLaserLogFile::lasertime, OstrelArray{start, start + 10});
    set(ImportedLaserLogFile::laserx, {0, 100});
    set(ImportedLaserLogFile::lasery, {50, 50});
    set(ImportedLaserLogFile::laserz, {2, 2});
    set(ImportedLaserLogFile::laserspotwidth, {40, 40});
    set(ImportedLaserLogFile::laserspotheight, {20, 20});
    set(ImportedLaserLogFile::laserspotshape, {1, 1});
    data->appendFileToFileList(log);
}

// Every switch of the export options on.
inline QVariantMap allOptions()
{
    QVariantMap m;
    for (const char* key : {"longerich", "howell", "pettke", "reportRMVals", "spotxy", "spotz", "spotsize", "stats",
                            "comment", "startTime", "endTime", "duration", "spotxyz_cols", "mean", "median", "sum",
                            "se", "basic2SE", "prop2SE", "seFallback", "rmInc2SE", "sd", "points", "outliers",
                            "excludeCompSels", "maskLODs", "groupstats", "rmvalues", "timeseries", "qaqc", "log",
                            "groupColumns"})
        m.insert(QLatin1String(key), true);
    m.insert(QStringLiteral("maskLODString"), QStringLiteral("<[LOD]"));
    m.insert(QStringLiteral("sorting"), QStringLiteral("by group then time"));
    return m;
}

// Runs check_timeseries.py (pandas on the instrument file, openpyxl on the workbook).
inline QJsonArray checkAgainstFiles(const QString& workbook, const QJsonArray& checks)
{
    QTemporaryFile job;
    job.open();
    job.write(QJsonDocument(QJsonObject{{"workbook", workbook}, {"checks", checks}}).toJson());
    job.flush();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{ostreltest::sourceDir() + "/tests/exporters/common/check_timeseries.py", job.fileName()});
    p.waitForFinished(120000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("results").toArray();
}

