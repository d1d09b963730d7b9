#include "textexporter.h"

#include "textsections.h"

#include "exporter/exportoptions.h"
#include "exporter/laserpositiontracks.h"
#include "exporter/reportfigures.h"
#include "exporter/resulttable.h"
#include "log/log.h"
#include "sessionmanager.h"

#include <exception>

namespace {

const QString kSuffix = QStringLiteral(".csv");

QString stepOrigin(const QString& origin, const QString& step)
{
    return QStringLiteral("%1 [%2]").arg(origin, step);
}

} // namespace

TextExporter::TextExporter()
    : OstrelPlugin::PluginInterface(OstrelPlugin::PluginMetaData(
          OstrelPlugin::Exporter, QStringLiteral("TextExporter"), QStringLiteral("Exports data in delimited text format"),
          QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QStringLiteral("support@ostrel.org"),
          QStringLiteral("None"), QString(), QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("CSV Exporter"));
}

QObject* TextExporter::create()
{
    return OstrelPlugin::newInstance<TextExporter>();
}

void TextExporter::prepareRun()
{
    // Options that cannot be read stop the run itself, which names them: nothing is prepared then.
    try {
        m_figures.read(ExportOptions::fromConfig(m_config.config).qaqc);
    } catch (const SettingRefused&) {
    }
}

void TextExporter::exportData()
{
    runGuarded([this](QString& step) { run(step); }, tr("The text export to \"%1\" failed (%2): %3"), OV_ORIGIN);
}

void TextExporter::run(QString& step)
{
    const QString origin = OV_ORIGIN;
    emit message(QStringLiteral("Exporting to csv..."));
    emit progress(0);

    ExportOptions options = ExportOptions::fromConfig(m_config.config);
    ResultsManager* results = Session().results();
    const QList<QSharedPointer<SelectionGroup>> groups = listOfGroupsToExport();
    const QList<QSharedPointer<TimeSeriesData>> channels = listOfChannelsToExport();
    if (!m_fileName.endsWith(kSuffix))
        m_fileName += kSuffix;

    step = QStringLiteral("laser positions");
    LaserPositionTracks tracks(options);
    if (!tracks.build(origin))
        leaveOutPositions(options);

    // The whole file is made in memory and written in one go: a failure leaves no part of it.
    QString text;
    if (options.stats) {
        step = QStringLiteral("results");
        ResultTableBuilder builder(options, ResultTable::Dialect::Text);
        builder.setExporter(QStringLiteral("TextExporter"), origin);
        if (tracks.isReady())
            builder.setPlacement(&tracks);
        ResultTable table = builder.build(groups, channels, results, Session().RMs());
        if (options.groupColumns)
            table.regroupByStatistic();
        text += TextSections::resultTable(table);
    }
    step = QStringLiteral("sections");
    text += QStringLiteral("\n\n");
    if (options.qaqc)
        m_figures.readIfOnMainThread();
    if (options.qaqc && !m_figures.ready() && !Session().qaqcModules().isEmpty())
        OvLog().warningWithOrigin(tr("The QA/QC figures could not be read away from the main thread; no images were "
                                     "saved."),
                                  origin);
    text += TextSections::sections(options, m_fileName, m_figures.figures(), origin);

    step = QStringLiteral("writing");
    QString error;
    const bool written = TextSections::writeFile(m_fileName, text.toUtf8(), &error);
    if (!written) {
        OvLog().errorWithOrigin(QStringLiteral("Could not export data to the file \"%1\": %2").arg(m_fileName, error),
                                stepOrigin(origin, step));
    }

    bool seriesWritten = true;
    if (options.timeseries) {
        step = QStringLiteral("time series");
        seriesWritten = TextSections::writeTimeSeries(m_fileName, groups, channels,
                                                      tracks.isReady() ? &tracks : nullptr, options, origin);
    }
    if (!written || !seriesWritten) {
        setFailed();
        return;
    }
    OvLog().information(QStringLiteral("Exported csv file successfully to ") + m_fileName);
    emit message(QStringLiteral("Export complete"));
    emit progress(100);
    emit finished();
}

#include "moc_textexporter.cpp"
