// Imports files through the importer plug-ins and prints what the session made of them, so that an
// import can be checked from outside the program:
//
//   ostrel_importcheck [--importer <plug-in name>] [--set <key>=<value>]... <file>...
//
// Without --importer each file goes to the first importer, in name order, whose format test accepts it.
// --set gives a setting (for example agilentDateFormat) for this run only: the run reads and writes a
// private copy of the tool's stored settings in a temporary folder, so that the stored ones never
// change, whether the run ends normally, is killed, or runs beside another.
// Python importers (the scripts of the folder "Paths/ImportersPath", which --set can name) are run as
// the program runs them: Python is switched on for the run unless --set PythonEnabled=false is given,
// and then the tool says that they are not checked, and each one named with --importer says that it
// did not run.
// Exit status: 0 when every file was imported, 1 when one was refused or failed, 2 on wrong use.
#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "io/importbatch.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

QString timeText(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A name of its own: the program's settings and log file stay untouched.
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel_importcheck"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Imports files by plug-in and prints the channels made."));
    parser.addHelpOption();
    const QCommandLineOption importerOption(QStringLiteral("importer"), QStringLiteral("Importer plug-in to use."),
                                            QStringLiteral("name"));
    parser.addOption(importerOption);
    const QCommandLineOption setOption(QStringLiteral("set"), QStringLiteral("A setting for this run."),
                                       QStringLiteral("key=value"));
    parser.addOption(setOption);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to import."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    QTextStream out(stdout);
    if (files.isEmpty()) {
        out << parser.helpText();
        return 2;
    }

    QList<QPair<QString, QString>> given;
    for (const QString& pair : parser.values(setOption)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            out << "wrong setting " << pair << "\n";
            return 2;
        }
        given.append({pair.left(eq), pair.mid(eq + 1)});
    }

    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        out << "no temporary folder for the settings of this run: " << settingsDir.errorString() << "\n";
        return 2;
    }
    const QString storedFile = QSettings().fileName();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    {
        // Read only: a QSettings that is never written does not write its file.
        const QSettings stored(storedFile, QSettings::IniFormat);
        QSettings run;
        for (const QString& key : stored.allKeys())
            run.setValue(key, stored.value(key));
        // As in the program, where Python is on unless a run switches it off.
        run.setValue(QStringLiteral("PythonEnabled"), true);
        for (const auto& [key, value] : given)
            run.setValue(key, value);
    }

    // Results alone on standard output; the log's lines, debug lines among them, go to standard error.
    OvLog().setConsoleLogging(LogEntry::LogEntryTypes());
    QObject::connect(&OvLog(), &Log::newEntryAdded, [](const LogEntry& entry) {
        const QByteArray line = (QStringLiteral("[%1] ").arg(entry.origin()) + entry.message()).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    });

    Plugins().findPlugins();
    // Python importers cannot answer while Python is switched off: the tool says so once, plainly,
    // rather than letting them refuse every file in silence.
    if (!QSettings().value(QStringLiteral("PythonEnabled"), false).toBool()) {
        QStringList scripted;
        for (const auto& md : Plugins().importerMetaData())
            if (!md.scriptPath.isEmpty()) scripted << md.name;
        if (!scripted.isEmpty())
            out << "note: the Python importers (" << scripted.join(QStringLiteral(", "))
                << ") are not checked: Python is switched off (PythonEnabled=false)\n";
    }
    QStringList absolute;
    for (const QString& file : files)
        absolute << QDir(file).absolutePath();
    // One batch: the channels grow once at its end, and the total beam is computed once.
    ImportBatch batch;
    const QList<ImportBatch::FileResult> results =
        batch.run(absolute, parser.isSet(importerOption) ? parser.value(importerOption) : QString());
    int status = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ImportBatch::FileResult& r = results.at(i);
        if (r.importer.isEmpty()) {
            out << "file " << files.at(i) << ": no importer accepts it\n";
            status = 1;
            continue;
        }
        out << "file " << files.at(i) << ": " << r.importer << (r.imported ? " imported" : " not imported") << "\n";
        for (const QString& problem : r.problems)
            out << "  log: " << problem << "\n";
        if (!r.imported)
            status = 1;
    }

    DataManager* data = Session().data();
    for (const auto& sample : data->samplesMetaDataList())
        out << "sample " << sample->sampleName() << " " << sample->startDateTime().toUTC().toString(Qt::ISODateWithMs)
            << " - " << sample->endDateTime().toUTC().toString(Qt::ISODateWithMs) << "\n";
    for (const auto& channel : data->timeSeriesList(TimeSeriesData::tsInput)) {
        out << "channel " << channel->name() << " points=" << channel->length() << " units=" << channel->units()
            << " machine=" << channel->machineName();
        if (channel->length() > 0)
            out << " first=" << timeText(channel->time(0)) << " last=" << timeText(channel->time(channel->length() - 1));
        if (channel->dwellTimeInMSecs() > 0)
            out << " dwell_ms=" << channel->dwellTimeInMSecs();
        out << "\n";
    }
    out.flush();
    return status;
}
