// Builds a session from a JSON description and runs exports on it, so that an export can be checked
// or timed from outside the program:
//
//   ostrel_exportcheck <job.json>
//
// The job (every member optional):
//   "settings":  {"agilentDateFormat": "MMM dd yyyy hh mm ss", ...}   settings for this run only
//   "imports":   [{"plugin": "AgilentImporter", "file": "/path/STD-1.csv"}, ...]
//   "synthetic": {"channels": 60, "selections": 2000, "samples": 20, "seed": 1}
//                a made-up session instead: half the channels are concentrations ("_ppm") with
//                detection limits, every selection `samples` points long, one baseline between two
//                selections
//   "channels":  [{"name": "Mg24_ppm", "from": "Mg24", "divide": 1000, "properties": {...}}, ...]
//   "groups":    [{"name": "NIST612", "type": "Reference Materials" | "Samples" | "Baselines",
//                  "selections": [{"name": "...", "file": 0, "start": 110, "end": 150,
//                                  "comment": "...", "properties": {...}}]}]
//                start and end in seconds from the start of imported file number "file"
//   "exports":   [{"plugin": "ExcelExporter", "file": "/tmp/out.xlsx", "config": {...}, "repeat": 2}]
//
// Prints one JSON object: per export run its file, seconds, whether it failed, the number of
// finished() signals, its errors and warnings, and the process's peak memory so far.
// Exit status: 0 when every export succeeded, 1 when one failed, 2 on a wrong job.
#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "syntheticsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>

#include <sys/resource.h>

#include <memory>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

SelectionGroup::SelectionGroupType groupType(const QString& text)
{
    if (text == QLatin1String("Reference Materials"))
        return SelectionGroup::sgReferenceMaterial;
    if (text == QLatin1String("Baselines"))
        return SelectionGroup::sgBaseline;
    return SelectionGroup::sgSample;
}

void setProperties(QObject* object, const QJsonObject& properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it)
        object->setProperty(it.key().toUtf8().constData(), it.value().toVariant());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A name of its own: the program's settings and log file stay untouched.
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel_exportcheck"));
    QTextStream out(stdout);
    if (argc != 2) {
        out << "usage: ostrel_exportcheck <job.json>\n";
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    QJsonParseError parseError;
    const QJsonDocument doc =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
    if (!doc.isObject()) {
        out << "cannot read the job " << argv[1] << ": " << parseError.errorString() << "\n";
        return 2;
    }
    const QJsonObject job = doc.object();
    const QJsonObject settings = job.value("settings").toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        QSettings().setValue(it.key(), it.value().toVariant());

    Plugins().findPlugins();
    QJsonObject report;
    QJsonArray importReports;
    for (const QJsonValue& v : job.value("imports").toArray()) {
        const QJsonObject imp = v.toObject();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(imp.value("plugin").toString()));
        if (!importer) {
            out << "no importer " << imp.value("plugin").toString() << "\n";
            return 2;
        }
        importer->setFileName(imp.value("file").toString());
        int finished = 0;
        QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
        importer->importDataAsync();
        waitFor([&finished] { return finished > 0; }, 600000);
        importReports.append(QJsonObject{{"file", imp.value("file")}, {"failed", importer->failed()}});
    }
    report.insert("imports", importReports);
    if (job.contains("synthetic"))
    {
        const QJsonObject synthetic = job.value("synthetic").toObject();
        buildSyntheticSession(synthetic.value("channels").toInt(60), synthetic.value("selections").toInt(2000),
                              synthetic.value("samples").toInt(20), synthetic.value("seed").toInt(1));
    }

    DataManager* data = Session().data();
    for (const QJsonValue& v : job.value("channels").toArray()) {
        const QJsonObject c = v.toObject();
        const auto source = data->timeSeries(c.value("from").toString(), TimeSeriesData::AllTimeSeriesTypes);
        if (!source) {
            out << "no channel " << c.value("from").toString() << "\n";
            return 2;
        }
        auto values = QSharedPointer<OstrelArray>::create(*source->data() / c.value("divide").toDouble(1.0));
        auto channel = QSharedPointer<TimeSeriesData>::create(c.value("name").toString(), TimeSeriesData::tsOutput,
                                                              source->time(), values);
        data->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
        setProperties(channel.data(), c.value("properties").toObject());
    }
    QVector<double> fileStarts;
    for (const auto& f : data->importedMassSpecFiles())
        fileStarts << f->startTimestamp();
    for (const QJsonValue& v : job.value("groups").toArray()) {
        const QJsonObject g = v.toObject();
        auto group = data->createSelectionGroup(g.value("name").toString(), groupType(g.value("type").toString()));
        for (const QJsonValue& sv : g.value("selections").toArray()) {
            const QJsonObject s = sv.toObject();
            const double offset = fileStarts.value(s.value("file").toInt(), 0.0);
            auto selection = QSharedPointer<Selection>::create(group, offset + s.value("start").toDouble(),
                                                               offset + s.value("end").toDouble());
            selection->setName(s.value("name").toString());
            selection->setComment(s.value("comment").toString());
            const QJsonObject properties = s.value("properties").toObject();
            for (auto it = properties.begin(); it != properties.end(); ++it)
                selection->setProperty(it.key(), it.value().toVariant());
            group->addSelection(selection);
        }
    }

    int status = 0;
    QJsonArray exportReports;
    for (const QJsonValue& v : job.value("exports").toArray()) {
        const QJsonObject e = v.toObject();
        for (int run = 0; run < std::max(1, e.value("repeat").toInt(1)); ++run) {
            std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(e.value("plugin").toString()));
            if (!exporter) {
                out << "no exporter " << e.value("plugin").toString() << "\n";
                return 2;
            }
            ExportConfig config;
            config.type = 1;
            config.config = e.value("config").toObject().toVariantMap();
            exporter->setConfig(config);
            exporter->setFileName(e.value("file").toString());
            int finished = 0;
            QObject::connect(exporter.get(), &AbstractExporter::finished, [&finished] { ++finished; });
            const unsigned long logBefore = OvLog().messageCount();
            QElapsedTimer timer;
            timer.start();
            exporter->exportDataAsync();
            waitFor([&] { return finished > 0 && !exporter->isRunning(); }, 3600000);
            const double seconds = timer.elapsed() / 1000.0;
            QJsonArray problems;
            for (unsigned long i = logBefore; i < OvLog().messageCount(); ++i) {
                const auto entry = OvLog().entryAt(i);
                if (entry->type() == LogEntry::Error || entry->type() == LogEntry::Warning)
                    problems.append(entry->message());
            }
            exportReports.append(QJsonObject{{"file", exporter->fileName()},
                                             {"run", run + 1},
                                             {"seconds", seconds},
                                             {"failed", exporter->failed()},
                                             {"finished", finished},
                                             {"problems", problems},
                                             {"peakMegabytes", peakMegabytes()}});
            if (exporter->failed())
                status = 1;
        }
    }
    report.insert("exports", exportReports);
    out << QJsonDocument(report).toJson(QJsonDocument::Indented);
    return status;
}
