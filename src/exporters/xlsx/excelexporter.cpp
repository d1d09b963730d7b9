/*
 * Exports the chosen groups and channels to an .xlsx workbook, filled section by section and saved
 * at the end. run() keeps the shared section string up to date, so that a failure can be reported
 * with the step it happened in. prepareRun() reads the QA/QC figures into m_figures, from which
 * run() takes them for the QAQC sheet. The result table is built early, which fixes the place of
 * its sheet, but its cells are written after the other sheets.
 */
#include "excelexporter.h"

#include "workbooksections.h"

#include "exporter/exportoptions.h"
#include "exporter/laserpositiontracks.h"
#include "exporter/reportfigures.h"
#include "exporter/resulttable.h"
#include "log/log.h"
#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"
#include "writers/xlsxworkbook.h"

#include <exception>

namespace {

const QString kSuffix = QStringLiteral(".xlsx");

// A failure with the section of the run it happened in.
QString sectionOrigin(const QString& origin, const QString& section)
{
    // Origin "X" and section "saving" give "X [saving]".
    return QStringLiteral("%1 [%2]").arg(origin, section);
}

} // namespace

ExcelExporter::ExcelExporter()
    : OstrelPlugin::PluginInterface(OstrelPlugin::PluginMetaData(
          OstrelPlugin::Exporter, QStringLiteral("ExcelExporter"), QStringLiteral("Exports data to an xls file!"),
          QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QStringLiteral("support@ostrel.org"),
          QStringLiteral("None"), QString(), QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("Excel Exporter"));
}

QObject* ExcelExporter::create()
{
    return OstrelPlugin::newInstance<ExcelExporter>();
}

void ExcelExporter::prepareRun()
{
    // Options that cannot be read stop the run itself, which names them: nothing is prepared then.
    try {
        // run() reads the same configuration again, outside this try block, so a refused setting
        // comes up there and goes on to runGuarded().
        m_figures.read(ExportOptions::fromConfig(m_config.config).qaqc);
    } catch (const SettingRefused&) {
    }
}

void ExcelExporter::exportData()
{
    // run() gets section by reference: what it last stored there is still known after an exception
    // has left it.
    runGuarded([this](QString& section) { run(section); }, tr("The workbook export to \"%1\" failed (%2): %3"),
               OV_ORIGIN);
}

void ExcelExporter::run(QString& section)
{
    const QString origin = OV_ORIGIN;
    emit message(QStringLiteral("Starting..."));
    emit progress(0);

    ExportOptions options = ExportOptions::fromConfig(m_config.config);
    ResultsManager* results = Session().results();
    // Both lists are fetched once, so the result table and the time series cover the same groups
    // and channels.
    const QList<QSharedPointer<SelectionGroup>> groups = listOfGroupsToExport();
    const QList<QSharedPointer<TimeSeriesData>> channels = listOfChannelsToExport();

    // "run" becomes "run.xlsx", while a name that already ends so is kept. The comparison is
    // case-sensitive.
    const QString target = m_fileName.endsWith(kSuffix) ? m_fileName : m_fileName + kSuffix;
    XlsxWorkbook workbook(target);

    // The name is set before the work of each step; set afterwards, an exception would be put down
    // to the step before.
    section = QStringLiteral("Metadata");
    emit message(QStringLiteral("Exporting metadata..."));
    emit progress(5);
    WorkbookSections::writeMetadata(workbook);

    section = QStringLiteral("DRS Settings");
    emit message(QStringLiteral("Exporting DRS settings..."));
    emit progress(15);
    WorkbookSections::writeDrsSettings(workbook);

    if (options.reportRMVals) {
        section = QStringLiteral("Reference Material Values");
        emit message(QStringLiteral("Exporting RM values..."));
        emit progress(25);
        WorkbookSections::writeReferenceMaterials(workbook);
    }

    // Laser positions come from the session's laser logs; without tracks the spot-size and position
    // columns are left out of this run.
    section = QStringLiteral("laser positions");
    // Declared at this level because the table builder and the time series both take a pointer to
    // it, so it has to outlive them.
    LaserPositionTracks tracks(options);
    if (!tracks.build(origin))
        leaveOutPositions(options);

    ResultTable table;
    // Stays -1 when no result table is asked for; the writing step near the end tests this.
    int dataSheet = -1;
    if (options.stats) {
        section = QStringLiteral("Data");
        emit message(QStringLiteral("Exporting results..."));
        emit progress(25);
        ResultTableBuilder builder(options, ResultTable::Dialect::Workbook);
        builder.setExporter(QStringLiteral("ExcelExporter"), origin);
        if (tracks.isReady())
            builder.setPlacement(&tracks);
        table = builder.build(groups, channels, results, Session().RMs());
        // Both sizes are checked before the sheet is added. A table of exactly the maximum passes;
        // a larger one ends the run through the exception, before anything is saved.
        if (table.columns.size() > XlsxWorkbook::kMaxColumns)
            throw std::runtime_error(tr("The result table has %1 columns, but a sheet holds at most %2. Export "
                                        "fewer channels or statistics.")
                                         .arg(table.columns.size())
                                         .arg(XlsxWorkbook::kMaxColumns)
                                         .toStdString());
        if (table.rows.size() > XlsxWorkbook::kMaxRows)
            throw std::runtime_error(tr("The result table has %1 rows, but a sheet holds at most %2.")
                                         .arg(table.rows.size())
                                         .arg(XlsxWorkbook::kMaxRows)
                                         .toStdString());
        // The sheet takes its place now; its cells are written last, from the table kept in memory.
        dataSheet = workbook.addSheet(QStringLiteral("Data"));
    }

    if (options.timeseries) {
        section = QStringLiteral("time series");
        // A null pointer stands for missing laser tracks, as in a session whose logs gave none.
        WorkbookSections::writeTimeSeries(workbook, groups, channels, tracks.isReady() ? &tracks : nullptr, options,
                                          origin);
    }

    if (options.qaqc) {
        section = QStringLiteral("QAQC");
        emit message(QStringLiteral("Exporting QAQC results..."));
        emit progress(75);
        // A run started without exportDataAsync() reads the figures here when it can.
        m_figures.readIfOnMainThread();
        // Missing figures matter only if the session has QA/QC modules. The export goes on after
        // the warning, and the sheet is written either way.
        if (!m_figures.ready() && !Session().qaqcModules().isEmpty())
            OvLog().warningWithOrigin(tr("The QA/QC figures could not be read away from the main thread; the QAQC "
                                         "sheet has no pictures."),
                                      origin);
        WorkbookSections::writeQaqc(workbook, m_figures.figures());
    }

    if (options.log) {
        section = QStringLiteral("Processing Log");
        emit message(QStringLiteral("Exporting message log..."));
        emit progress(95);
        WorkbookSections::writeProcessingLog(workbook);
    }

    section = QStringLiteral("Things to cite");
    // Written whatever the options say; the returned value is kept for activate(), which is called
    // once all sheets are filled.
    const int citations = WorkbookSections::writeThingsToCite(workbook);

    if (dataSheet >= 0) {
        section = QStringLiteral("Data");
        // Regrouping changes the table in memory, so it has to come before the cells are written
        // from it.
        if (options.groupColumns)
            table.regroupByStatistic();
        WorkbookSections::writeResultTable(workbook, dataSheet, table);
    }
    workbook.activate(citations);

    section = QStringLiteral("saving");
    // From here on m_fileName carries the suffix, so the messages below name the file as it is on
    // disk.
    m_fileName = target;
    // save() reports failure by its return value, not to runGuarded(), so it is logged and marked
    // here. The early return keeps a failed run from announcing completion or emitting finished()
    // below.
    if (!workbook.save()) {
        OvLog().errorWithOrigin(tr("The workbook \"%1\" could not be written: %2").arg(m_fileName, workbook.errorString()),
                                sectionOrigin(origin, section));
        setFailed();
        return;
    }
    OvLog().information(QStringLiteral("Exported Excel file successfully to ") + m_fileName);
    emit message(QStringLiteral("Export complete"));
    emit progress(100);
    emit finished();
}

#include "moc_excelexporter.cpp"
