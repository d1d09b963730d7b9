/*
 * Takes a session through writing to a file and reading back, and turns the outcome into values
 * that tests can compare. SyntheticSession::build fills the current session, runExporter or
 * saveSession writes it, runImporter or loadSession restores it, and two comparableState snapshots
 * can be handed to firstDifference, which names the first path where they part. The session, the
 * plug-ins and the log are reached through the global accessors Session(), Plugins() and OvLog(),
 * so the helpers all act on the same shared state. The runs start work and then wait for its
 * signals while events are processed. The Python helpers run in a separate process and see just
 * the arguments given to them.
 */
#pragma once

// What the tests of the session-file plug-ins share: running the plug-ins and recording what they
// report, the session's own save and load, an independent reader (h5py), and a synthetic session that
// exercises every record the file holds.

#include "datamanager/datamanager.h"
#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace sessiontest {

// What one run of a session-file plug-in showed.
struct PluginRun {
    // A count rather than a flag, so that a test can tell one end signal from a repeated one. It
    // stays 0 when the plug-in could not be obtained.
    int finished = 0;
    QStringList tasks;
    QList<double> progress;
    QStringList messages;
    QVector<QSharedPointer<LogEntry>> log;
    bool failed = false;

    // Takes a set of flags, so one call can gather several types; errors() does this with Error
    // and CriticalError. The texts keep the order of the log.
    QStringList logOf(LogEntry::LogEntryTypes types) const
    {
        QStringList texts;
        for (const auto& e : log)
            if (types.testFlag(e->type())) texts << e->message();
        return texts;
    }
    QStringList warnings() const { return logOf(LogEntry::Warning); }
    QStringList errors() const { return logOf(LogEntry::Error | LogEntry::CriticalError); }
};

// Expects the messageCount() taken before the run, which is also the index of the first entry
// added after it. With 5 entries before and 8 now, entries 5, 6 and 7 are returned; with none
// added the list is empty.
inline QVector<QSharedPointer<LogEntry>> logSince(unsigned long first)
{
    QVector<QSharedPointer<LogEntry>> entries;
    for (unsigned long i = first; i < OvLog().messageCount(); ++i)
        entries << OvLog().entryAt(i);
    return entries;
}

// The lambdas hold a reference to run, so run has to outlive the plug-in or its connections. It is
// a template because the exporter and the importer each declare these signals in their own class.
template <typename Plugin> void record(Plugin* plugin, PluginRun& run)
{
    QObject::connect(plugin, &Plugin::finished, [&run] { ++run.finished; });
    QObject::connect(plugin, &Plugin::task, [&run](const QString& t) { run.tasks << t; });
    QObject::connect(plugin, &Plugin::progress, [&run](double p) { run.progress << p; });
    QObject::connect(plugin, &Plugin::message, [&run](const QString& m) { run.messages << m; });
}

// The exporter writes the current session to the path; its signals are recorded.
inline PluginRun runExporter(const QString& path)
{
    // Declared before the plug-in on purpose: locals are destroyed in reverse order, so the
    // plug-in and its connections go first, while the run they write to still exists.
    PluginRun run;
    std::unique_ptr<AbstractExporter> exporter(Plugins().sessionExporter());
    if (!exporter) {
        // ADD_FAILURE and not an ASSERT macro, because those return without a value and cannot be
        // used in a function that returns a PluginRun.
        ADD_FAILURE() << "no session exporter";
        return run;
    }
    record(exporter.get(), run);
    exporter->setFileName(path);
    // Taken just before the start, so whatever was logged earlier, by setting the file name
    // included, does not count towards this run.
    const unsigned long before = OvLog().messageCount();
    exporter->exportDataAsync();
    EXPECT_TRUE(ostreltest::waitFor([&run] { return run.finished > 0; }, 60000));
    // The signal alone does not show that the run is over, and the plug-in is deleted when this
    // function returns, hence the second wait. A wait that gives up marks the test as failed but
    // lets the function go on.
    EXPECT_TRUE(ostreltest::waitFor([&exporter] { return !exporter->isRunning(); }, 60000));
    // Delivers events still queued after the run ended, before the log is copied.
    ostreltest::processEvents();
    run.log = logSince(before);
    run.failed = exporter->failed();
    return run;
}

// The importer restores the session from the path into the current session.
inline PluginRun runImporter(const QString& path)
{
    PluginRun run;
    std::unique_ptr<AbstractImporter> importer(Plugins().sessionImporter());
    if (!importer) {
        ADD_FAILURE() << "no session importer";
        return run;
    }
    record(importer.get(), run);
    importer->setFileName(path);
    const unsigned long before = OvLog().messageCount();
    importer->importDataAsync();
    // The same two waits as in runExporter, for the same reason: the importer is deleted on
    // return.
    EXPECT_TRUE(ostreltest::waitFor([&run] { return run.finished > 0; }, 60000));
    EXPECT_TRUE(ostreltest::waitFor([&importer] { return !importer->isRunning(); }, 60000));
    ostreltest::processEvents();
    run.log = logSince(before);
    run.failed = importer->failed();
    return run;
}

// Asks for the verdict with just the file name set and no import started. The session importer has
// to be available, since its pointer is used directly.
inline bool formatAccepted(const QString& path)
{
    std::unique_ptr<AbstractImporter> importer(Plugins().sessionImporter());
    importer->setFileName(path);
    return importer->correctFormat();
}

// The session's own save and load, to their end.
inline void saveSession(const QString& path)
{
    // The spy has to exist before the save starts, because it counts only signals emitted after
    // its construction; one emitted inside saveSession() would otherwise be missed.
    QSignalSpy done(&Session(), &SessionManager::finishedSessionExport);
    Session().saveSession(path);
    EXPECT_TRUE(ostreltest::waitFor([&done] { return done.count() > 0; }, 60000));
    ostreltest::processEvents();
}

// Returns nothing about success: the signal tells that the import ended, and the caller judges the
// result by the session's state.
inline void loadSession(const QString& path)
{
    QSignalSpy done(&Session(), &SessionManager::finishedSessionImport);
    Session().loadSession(path);
    EXPECT_TRUE(ostreltest::waitFor([&done] { return done.count() > 0; }, 60000));
    ostreltest::processEvents();
}

// An empty result stands for an empty file as well as for one that could not be opened.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates first, so shorter content leaves no tail of the old file behind. True only when the
// file opened and write() took every byte.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Debian's interpreter with h5py, running a script of this folder or a snippet.
struct PythonRun {
    // Stays -1 when the process was killed, crashed or did not start, so a test for 0 covers those
    // cases too.
    int exitCode = -1;
    QString out;
    QString err;
};

// The arguments go to the interpreter as a list, without a shell, so spaces and quotes in paths
// need no escaping. The call blocks until the process ends or the time is up.
inline PythonRun python(const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), arguments);
    PythonRun run;
    // A false return also covers an interpreter that could not be started; both cases come back
    // with exit code -1 and the same text.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits again so that the killed process has ended before the QProcess is destroyed.
        p.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    // exitCode() has a meaning only after a normal exit, so a crash is mapped to -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// What follows the code reaches the snippet as sys.argv[1] onwards; sys.argv[0] is "-c".
inline PythonRun pythonSnippet(const QString& code, const QStringList& arguments)
{
    return python(QStringList{QStringLiteral("-c"), code} + arguments);
}

// Built from the source folder, so a script is found whatever the working directory of the test
// is.
inline QString testScript(const QString& name)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/exporters/h5_session/") + name;
}

// The real instrument exports beside the project (or beside the folder of a work tree of it).
inline QString outsideData()
{
    const QString beside = QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside"));
    const QString aboveTrees = QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../../shared/testdata/outside"));
    // The upper folder is chosen only when it exists and the nearer one does not; with neither
    // present the nearer path is returned, so the caller still has to check it. For a source
    // folder /w/trees/x the candidates are /w/trees/shared/testdata/outside and
    // /w/shared/testdata/outside.
    return QDir(beside).exists() || !QDir(aboveTrees).exists() ? beside : aboveTrees;
}

// Armadillo expressions passed here are evaluated into an OstrelArray at the call, so the shared
// array holds numbers and not a pending expression over temporaries.
inline QSharedPointer<OstrelArray> vec(const OstrelArray& values)
{
    return QSharedPointer<OstrelArray>::create(values);
}

// A UI plug-in instance of the running process, by name (null when not loaded).
inline UIPlugin* uiPlugin(const QString& name)
{
    return Plugins().uiPluginInstances().value(name);
}

// The synthetic session: every kind of record the file holds.
//  - inputs "Ca43" and "Sr88" on the index time (1,000 points, 0.1 s apart), then "TotalBeam";
//  - an intermediate "Ca43_CPS" and outputs "Sr/Ca" (own time, a vector property and a named array)
//    and "Ratio_time" (own time, named like another channel's time dataset);
//  - a spline "Sr88_Spline" and a temporary channel "scratch";
//  - groups "Baseline" (two selections), "NIST/610" (reference material, one selection with spot
//    properties) and "Unknowns" (samples, three selections, two of them linked);
//  - twelve mass-spectrometer file records with a sample each, and a laser log with its samples;
//  - an associated result, settings of a scheme that is not installed, HTML notes, a reference
//    material, view states and a UI plug-in's stored dataset.
struct SyntheticSession {
    // Seconds since the epoch, as the conversion to QDateTime below shows. The index time runs to
    // kStart + 99.9, and the file records (up to + 96) and the selections (up to + 90) lie within
    // it.
    static constexpr double kStart = 1.6e9;
    static constexpr int kPoints = 1000;

    static void build()
    {
        DataManager* data = Session().data();
        // regspace includes both ends, so 0 to kPoints - 1 gives exactly kPoints values.
        const auto indexTime = vec(kStart + arma::regspace<OstrelArray>(0, kPoints - 1) * 0.1);
        // Both inputs share the one index time array. The values swing by 10 around the level, so
        // "Ca43" stays between 990 and 1010, and the properties cover a string, a double and an
        // integer.
        const auto input = [&](const QString& name, double level) {
            auto values = vec(level + 10.0 * arma::sin(arma::regspace<OstrelArray>(0, kPoints - 1) / 7.0));
            auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, indexTime, values);
            channel->setProperty("Units", QStringLiteral("CPS"));
            channel->setProperty("Dwell Time (ms)", 10.0);
            channel->setProperty("Mass", 43);
            data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
        };
        input(QStringLiteral("Ca43"), 1000.0);
        input(QStringLiteral("Sr88"), 500.0);

        // File i covers 8 seconds from kStart + 8(i - 1): the first 0 to 8, the twelfth 88 to 96,
        // each starting where the one before ends.
        for (int i = 1; i <= 12; ++i) {
            auto file = QSharedPointer<ImportedMassSpecFile>::create(
                kStart + (i - 1) * 8.0, kStart + i * 8.0, QDir(QStringLiteral("/data/run/file%1.csv").arg(i)),
                QDateTime::fromSecsSinceEpoch(qint64(kStart) + 7200, Qt::UTC), 80,
                QList<QString>{QStringLiteral("Ca43"), QStringLiteral("Sr88")});
            data->appendFileToFileList(file);
            auto sample = QSharedPointer<OstrelSampleMetaData>::create();
            QJsonObject json;
            json.insert(QStringLiteral("Sample Name"), QStringLiteral("sample %1").arg(i));
            // Path and times repeat those of the file record, so that the sample and its file
            // agree.
            json.insert(QStringLiteral("File Path"), file->fileName());
            json.insert(QStringLiteral("Start Time"), kStart + (i - 1) * 8.0);
            json.insert(QStringLiteral("End Time"), kStart + i * 8.0);
            sample->read(json);
            data->appendSampleToSampleList(sample);
        }
        data->setIndexTime(indexTime);
        data->calculateTotalBeam();
        const QString log = ostreltest::sourceDir() + QStringLiteral("/tests/data/datamanager/laserlog/noimages/run2_log.csv");
        // A log that does not load fails the test, but the rest of the session is still built.
        EXPECT_TRUE(data->importLaserLog(log)) << "laser log not loaded";

        auto intermediate = QSharedPointer<TimeSeriesData>::create(
            QStringLiteral("Ca43_CPS"), TimeSeriesData::tsIntermediate, indexTime,
            vec(arma::regspace<OstrelArray>(0, kPoints - 1) * 0.5));
        data->registerTimeSeries(TimeSeriesData::tsIntermediate, intermediate, false);

        // 200 points, 0.5 s apart, reaching 99.5 s: nearly the span of the index time but another
        // length, so the index time cannot stand in for it.
        const auto ownTime = vec(kStart + arma::regspace<OstrelArray>(0, 199) * 0.5);
        // The slash matters: HDF5 reads it as a path separator, so this name cannot serve
        // unchanged as the name of a single dataset. The group "NIST/610" poses the same question.
        auto ratio = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Sr/Ca"), TimeSeriesData::tsOutput, ownTime,
                                                            vec(arma::linspace<OstrelArray>(0.1, 0.9, 200)));
        ratio->setProperty("Units", QStringLiteral("mol/mol"));
        // 1e-300 is an ordinary double but would become 0 in single precision, so it shows whether
        // the full width is kept.
        ratio->setProperty("Factors", QVariant::fromValue(QVector<double>{1.5, -2.25, 1e-300}));
        ratio->setArrayProperty(QStringLiteral("Weights"), OstrelArray{0.25, 0.5, 4.0});
        ratio->setProperty("Producer", QStringLiteral("scheme \"one\""));
        data->registerTimeSeries(TimeSeriesData::tsOutput, ratio, false);
        // NaN does not equal itself, so a reader's check of the first value needs an isnan test
        // rather than ==.
        auto second = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ratio_time"), TimeSeriesData::tsOutput,
                                                             vec(OstrelArray{kStart, kStart + 1.0}),
                                                             vec(OstrelArray{std::nan(""), 2.0}));
        data->registerTimeSeries(TimeSeriesData::tsOutput, second, false);

        auto spline = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Sr88_Spline"), TimeSeriesData::tsSpline,
                                                             indexTime, vec(OstrelArray(kPoints, arma::fill::value(3.0))));
        data->registerTimeSeries(TimeSeriesData::tsSpline, spline, false);
        auto temp = QSharedPointer<TimeSeriesData>::create(QStringLiteral("scratch"), TimeSeriesData::tsTemp,
                                                           vec(OstrelArray{kStart, kStart + 2.0, kStart + 4.0}),
                                                           vec(OstrelArray{-1.0, 0.0, 1.0}));
        data->registerTimeSeries(TimeSeriesData::tsTemp, temp, false);

        // Times are offsets in seconds from kStart. The selection is returned so that the caller
        // can set properties on it or link it.
        const auto add = [](const QSharedPointer<SelectionGroup>& group, double from, double to, const QString& name) {
            auto s = QSharedPointer<Selection>::create(group, kStart + from, kStart + to);
            s->setName(name);
            group->addSelection(s);
            return s;
        };
        auto baseline = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        add(baseline, 1, 9, QStringLiteral("b1"));
        add(baseline, 50, 58, QStringLiteral("b2"));
        auto rm = data->createSelectionGroup(QStringLiteral("NIST/610"), SelectionGroup::sgReferenceMaterial);
        auto standard = add(rm, 10, 20, QStringLiteral("std"));
        standard->setProperty(QStringLiteral("Spot Width"), 35);
        standard->setProperty(QStringLiteral("Rep Rate"), 10);
        standard->setComment(QStringLiteral("first standard"));
        auto unknowns = data->createSelectionGroup(QStringLiteral("Unknowns"), SelectionGroup::sgSample);
        auto u1 = add(unknowns, 30, 40, QStringLiteral("u1"));
        auto u2 = add(unknowns, 60, 70, QStringLiteral("u2"));
        add(unknowns, 80, 90, QStringLiteral("u3"));
        // "u3" stays unlinked, so the group holds both cases.
        u1->link(u2);

        // Two different methods, so that a mix-up of the two settings would show.
        data->setNormalStatsMethod(TimeSeriesData::smMedianMAD2SDOutlierRejection);
        data->setBaselineStatsMethod(TimeSeriesData::smMean2SDOutlierRejection);

        // The value depends on the selection and the second number does not: a duration of 10
        // gives 20 with 0.5.
        Session().results()->registerAssociatedResult(QStringLiteral("Twice the duration"),
                                                      [](QSharedPointer<Selection> s) {
                                                          return Result(2.0 * s->duration(), 0.5);
                                                      });

        Session().setDRSSettings(QStringLiteral("No Such Scheme"),
                                 {{QStringLiteral("Mask"), true}, {QStringLiteral("Cutoff"), 2.5}});
        Session().setNotes(QStringLiteral("<html><body><p>Run of <b>Tuesday</b> &amp; more</p></body></html>"));
        Session().setTimeSeriesState({{QStringLiteral("visible"), QStringList{QStringLiteral("Ca43")}}});
        Session().setQAQCState({QVariantMap{{QStringLiteral("module"), QStringLiteral("z-scores")}}});

        auto* material = new ReferenceMaterial();
        material->setProperty(QStringLiteral("Name"), QStringLiteral("Synthetic glass"));
        material->setProperty(QStringLiteral("Matrix"), QStringLiteral("glass"));
        material->addResult(QStringLiteral("Sr"), 515.5, 1.2);
        Session().RMs()->addReferenceMaterial(material);
    }
};

// The data manager's whole state without what the file does not keep: the log, the order of the
// groups (restored by name), the place of the total beam (rebuilt last), and the order of selections
// that start together (a linked selection starts with its first component).
inline QJsonObject comparableState()
{
    // The changes below are made to this returned object and leave the data manager as it is.
    QJsonObject state = Session().data()->write();
    state.remove(QStringLiteral("Log Entries"));
    QJsonArray groups = state.value(QStringLiteral("Selection Groups")).toArray();
    // Copied into a list for sorting because the iterators of a QJsonArray yield proxy references,
    // not plain values.
    QList<QJsonValue> sorted(groups.begin(), groups.end());
    const auto groupName = [](const QJsonValue& v) {
        return v.toObject().value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Name")).toString();
    };
    // std::sort does not keep the order of equal elements, so the result is settled only when
    // group names differ. Here it gives "Baseline", "NIST/610", "Unknowns".
    std::sort(sorted.begin(), sorted.end(),
              [&](const QJsonValue& a, const QJsonValue& b) { return groupName(a) < groupName(b); });
    QJsonArray sortedGroups;
    const auto uuidOf = [](const QJsonValue& v) {
        return v.toObject().value(QStringLiteral("Properties")).toObject().value(QStringLiteral("UUID")).toString();
    };
    for (const QJsonValue& v : sorted) {
        QJsonObject group = v.toObject();
        const QJsonArray selections = group.value(QStringLiteral("Selections")).toArray();
        QList<QJsonValue> byId(selections.begin(), selections.end());
        // Ordering by UUID works across a save and a load only if each selection comes back with
        // the UUID it had.
        std::sort(byId.begin(), byId.end(), [&](const QJsonValue& a, const QJsonValue& b) { return uuidOf(a) < uuidOf(b); });
        QJsonArray ordered;
        for (const QJsonValue& s : byId)
            ordered.append(s);
        // group is a copy of the array's element, so the sorted selections have to be put into it
        // and the copy appended to the new array.
        group.insert(QStringLiteral("Selections"), ordered);
        sortedGroups.append(group);
    }
    state.insert(QStringLiteral("Selection Groups"), sortedGroups);

    QJsonArray inputs = state.value(QStringLiteral("Inputs")).toArray();
    // Inputs other than the total beam keep their relative order, so a change in that order still
    // shows up as a difference.
    QJsonArray reordered;
    QJsonValue totalBeam;
    for (const QJsonValue& v : inputs) {
        if (v.toObject().value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Name")).toString() ==
            QLatin1String("TotalBeam"))
            totalBeam = v;
        else
            reordered.append(v);
    }
    if (!totalBeam.isUndefined()) reordered.append(totalBeam);
    state.insert(QStringLiteral("Inputs"), reordered);
    return state;
}

// Where two JSON values first differ, as a path; empty when they are equal.
inline QString firstDifference(const QJsonValue& a, const QJsonValue& b, const QString& path = QString())
{
    // Checked first, so that below it is enough to ask a for its type. Each mismatch adds a suffix
    // to the path, which keeps the result non-empty even at the root, where the path itself is
    // empty.
    if (a.type() != b.type()) return path + QStringLiteral(" (type)");
    if (a.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // The union of both key lists, so that a member lacking on either side is found. For
        // {"a":1,"c":2} against {"a":1,"b":3} the order is a, c, b and the result "/c (missing)".
        QStringList keys = x.keys() + y.keys();
        keys.removeDuplicates();
        for (const QString& k : keys) {
            if (!x.contains(k) || !y.contains(k)) return path + QLatin1Char('/') + k + QStringLiteral(" (missing)");
            const QString d = firstDifference(x.value(k), y.value(k), path + QLatin1Char('/') + k);
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
    if (a.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        // Equal sizes are settled before the loop, which indexes both arrays by the size of x.
        if (x.size() != y.size()) return path + QStringLiteral(" (size %1 vs %2)").arg(x.size()).arg(y.size());
        for (int i = 0; i < x.size(); ++i) {
            // Paths grow as in "/Inputs[1]/Properties/Name". arg() applies to the literal alone,
            // so a percent sign in a key is left untouched.
            const QString d = firstDifference(x.at(i), y.at(i), path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
    // Numbers are compared exactly, without a tolerance. Passing both texts to one arg() call
    // fills the two places at once, so a "%2" inside the first text is not replaced.
    return a == b ? QString() : path + QStringLiteral(" (%1 vs %2)").arg(a.toVariant().toString(), b.toVariant().toString());
}

} // namespace sessiontest
