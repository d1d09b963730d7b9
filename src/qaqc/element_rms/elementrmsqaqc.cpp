/*
 * Sets the measured statistics of one ppm channel beside the accepted values of its element, for
 * each selection group and each reference material whose name contains the group's name. A run
 * resolves the channel, takes the element from its name, then walks the groups and materials once,
 * filling both the plot and m_rows. Only then does it call updateReport(), which calculates no
 * statistics and just renders those two to HTML, and finally it sets the status and emits
 * finished. A run that cannot start its comparison ends through fail() instead, without touching
 * the report.
 */
#include "elementrmsqaqc.h"

#include "qaqcreport.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QComboBox>
#include <QRegularExpression>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks an accepted value or difference that does not exist; valueOrNone() turns it into the
// table's placeholder text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kElement = QStringLiteral("Element");

OstrelPlugin::PluginMetaData moduleMetaData()
{
    return OstrelPlugin::PluginMetaData(
        OstrelPlugin::QAQC, QStringLiteral("Element Check"),
        QStringLiteral("Checks a specific element across multiple secondary reference materials."), QStringLiteral("1.0"),
        QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"), QStringLiteral("None"), QString(),
        QString(), true, false, true);
}

QString valueOrNone(double v, char format, int precision)
{
    return std::isnan(v) ? QStringLiteral("[No value]") : QString::number(v, format, precision);
}

// Rescales an axis to its data, widens it by 10 % about its centre and starts it at 0, or lower
// when a value lies below 0 (a concentration near the detection limit can).
void fitFromZero(QCPAxis* axis)
{
    // The order matters, as each step works on the range the one before left. Data from 10 to 110
    // become 5 to 115 about the centre 60, and the lower end then drops to 0; data from -5 to 95
    // become -10 to 100 and keep the -10.
    axis->rescale();
    axis->scaleRange(1.1, axis->range().center());
    axis->setRangeLower(std::min(0.0, axis->range().lower));
}


} // namespace

ElementRmsQAQC::ElementRmsQAQC() : PluginInterface(moduleMetaData())
{
    // Empty: the session's first concentration channel.
    declareSettings({SettingDeclaration::channel(kElement).orEmpty()});
}

QCustomPlot* ElementRmsQAQC::plot()
{
    if (!m_plot) m_plot = new QCustomPlot();
    return m_plot;
}

ElementRmsQAQC::~ElementRmsQAQC()
{
    // The plot has no parent widget, so it is freed here; the pointer is still null if nothing
    // asked for the plot.
    delete m_plot;
}

QObject* ElementRmsQAQC::create()
{
    return OstrelPlugin::newInstance<ElementRmsQAQC>();
}

QString ElementRmsQAQC::name()
{
    return metaData().name;
}

// Records an error and signals the end of the run. The status is set before the signal, so a slot
// that reads it sees Error. It does not stop the caller, which must return straight after.
void ElementRmsQAQC::fail(const QString& text)
{
    QAQCMessage m;
    m.text = text;
    m.level = ErrorMessage;
    m_messages.append(m);
    m_status = Error;
    emit finished(Error);
}

QString ElementRmsQAQC::checkedChannel()
{
    // Refused settings count as no choice, so the panel and the report still get a channel name.
    // With no ppm output channel in the session, value(0) gives an empty string instead of
    // failing.
    const QString stored = settingRefusals().isEmpty() ? textSetting(kElement) : QString();
    return stored.isEmpty() ? Session().data()->channelList(TimeSeriesData::tsOutput, QStringLiteral("ppm")).value(0)
                            : stored;
}

void ElementRmsQAQC::run()
{
    // Makes sure m_plot exists, since the rest of the run uses the pointer directly. The clearing
    // comes before any check that can end the run, so an early end leaves no rows or boxes of an
    // earlier channel.
    plot();
    clearMessages();
    m_plot->clearGraphs();
    m_plot->clearPlottables();
    m_plot->clearItems();
    m_rows.clear();
    // Settings that cannot be used check nothing: the check says which.
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        fail(unusable);
        return;
    }
    // The settings keep the channel checked, as the exports and the saved session list them.
    const QString elementSetting = checkedChannel();
    if (!elementSetting.isEmpty()) m_settings.insert(kElement, elementSetting);

    const QList<ReferenceMaterial*> materials = Session().RMs()->referenceMaterials();
    QSharedPointer<TimeSeriesData> channel;
    try {
        channel = Session().data()->timeSeries(elementSetting, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        const QString text = QStringLiteral("%1 was asked to calculate QAQC data for a non-existent channel: %2")
                                 .arg(QString::fromUtf8(Q_FUNC_INFO), elementSetting);
        OvLog().debug(text, QDateTime::currentDateTime());
        // A template step reads status() after run(): an early end is an error, and is signalled.
        fail(text);
        return;
    }
    // "Pb206_ppm" matches with "Pb" and "206"; "Pb_ppm" and "Pb206_ppb" do not. Only the element
    // is used afterwards, so channels of two isotopes of one element are compared with the same
    // accepted value.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z]+)([0-9]+)_ppm$"));
    const QRegularExpressionMatch match = form.match(channel->name());
    if (!match.hasMatch()) {
        fail(QStringLiteral("The channel %1 is not a concentration channel of the form element, mass, \"_ppm\".")
                 .arg(channel->name()));
        return;
    }
    const QString element = match.captured(1);

    QCPGraph* accepted = m_plot->addGraph();
    accepted->setName(QStringLiteral("Accepted Values"));
    // The position on the x axis shared by a pair's box, tick label and accepted point. It
    // advances only when a box is drawn, so skipped pairs leave no gap.
    double key = 1;
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // The groups paired with a material, those of them without a finite mean of the channel, the
    // materials without an accepted value of the element, and whether any pair has both.
    QStringList paired;
    QStringList withoutValue;
    QStringList withoutAccepted;
    bool shown = false;

    for (const QSharedPointer<SelectionGroup>& group : Session().data()->selectionGroups()) {
        const QString groupName = group->name();
        for (ReferenceMaterial* rm : materials) {
            const QString materialName = rm->property(QStringLiteral("Name")).toString();
            // A case-sensitive substring test: a group "Glass61" pairs with both "Glass610" and
            // "Glass612", and one material can likewise pair with several groups.
            if (materialName.indexOf(groupName) < 0) continue;
            const GroupStatsStruct stats = Session().results()->groupStats(
                group, channel, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
            // The uncertainty is absolute, so it is scaled by the mean: 4 on a mean of 50 gives 8
            // %. A NaN mean carries through to a NaN variation.
            const double variation = stats.uncertainty * 100.0 / stats.mean;
            if (!paired.contains(groupName)) paired << groupName;
            if (!std::isfinite(stats.mean) && !withoutValue.contains(groupName)) withoutValue << groupName;
            Result* value = nullptr;
            try {
                value = rm->result(element);
            } catch (const std::runtime_error&) {
                // The values follow the declaration order of ElementCheckRow, where the difference
                // comes last. The material gets a table row but no box, so the table can list more
                // materials than the plot. Rows are keyed by material name: a later pair with the
                // same material replaces the row.
                m_rows.insert(materialName, {materialName, channel->name(), stats.mean, kNaN, variation, stats.min,
                                             stats.max, kNaN});
                if (!withoutAccepted.contains(materialName)) withoutAccepted << materialName;
                continue;
            }
            const double acceptedValue = value->valueInUnits(Result::ppm);
            if (!std::isfinite(acceptedValue) && !withoutAccepted.contains(materialName)) withoutAccepted << materialName;
            shown = shown || (std::isfinite(acceptedValue) && std::isfinite(stats.mean));
            // The difference is signed and relative to the accepted value: 55 measured against 50
            // accepted gives 10, and 45 gives -10.
            m_rows.insert(materialName, {materialName, channel->name(), stats.mean, acceptedValue, variation, stats.min,
                                         stats.max, (stats.mean - acceptedValue) * 100.0 / acceptedValue});
            auto* box = new QCPStatisticalBox(m_plot->xAxis, m_plot->yAxis);
            QColor colour(255, 0, 0);
            colour.setAlpha(100);
            box->setBrush(QBrush(colour, Qt::Dense6Pattern));
            // The plot takes a QVector, so the outliers are copied one by one from the statistics'
            // own vector.
            QVector<double> outliers(int(stats.bwOutliers.n_elem));
            for (int i = 0; i < outliers.size(); ++i) outliers[i] = stats.bwOutliers[i];
            box->addData(key, stats.min, stats.q1, stats.median, stats.q3, stats.max, outliers);
            ticker->addTick(key, materialName);
            accepted->addData(key, acceptedValue);
            key += 1;
        }
    }

    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setTickLabelRotation(90);
    m_plot->xAxis->setSubTicks(false);
    QFont font = m_plot->xAxis->tickLabelFont();
    font.setPointSize(9);
    m_plot->xAxis->setTickLabelFont(font);
    // Rescaling reads the data already in the plot, so this has to follow the loop.
    fitFromZero(m_plot->xAxis);
    fitFromZero(m_plot->yAxis);
    m_plot->yAxis->setLabel(QStringLiteral("Concentration (ppm)"));
    // Neighbouring positions are unrelated materials, so the accepted values are drawn as points
    // without a joining line.
    accepted->setLineStyle(QCPGraph::lsNone);
    accepted->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::red), QBrush(Qt::red), 8));

    // The report takes a picture of the plot as it stands, so the axes and styles must be final by
    // now.
    updateReport();

    QAQCMessage m;
    m.text = QStringLiteral("Test");
    m.level = InformationMessage;
    emit message(m);
    // The check judges nothing, but with no measured value beside an accepted one it has shown
    // nothing: it says so, and which groups and materials lack a value. Where some pairs are shown, a
    // group without a measured value is named; a material without the element is the table's
    // "[No value]", as many materials certify only some elements.
    m_status = Success;
    QStringList lacking;
    if (!withoutValue.isEmpty())
        lacking << tr("no measured value of %1 in %2").arg(channel->name(), withoutValue.join(QStringLiteral(", ")));
    if (!withoutAccepted.isEmpty())
        lacking << tr("no accepted value of %1 for %2").arg(element, withoutAccepted.join(QStringLiteral(", ")));
    QAQCMessage finding;
    // The case without pairs comes first because both lists are then empty and the next text would
    // have no reasons to give. Once a pair exists but none is shown, each pair has put a name in
    // at least one list, so "lacking" has content.
    if (paired.isEmpty()) {
        finding.level = ErrorMessage;
        finding.text = tr("Nothing to show for %1: no selection group is named within a reference material's name.")
                           .arg(channel->name());
    } else if (!shown) {
        finding.level = ErrorMessage;
        finding.text = tr("Nothing to show for %1: %2.").arg(channel->name(), lacking.join(QStringLiteral("; ")));
    } else if (!withoutValue.isEmpty()) {
        finding.level = WarningMessage;
        finding.text = tr("No measured value of %1 in %2.").arg(channel->name(), withoutValue.join(QStringLiteral(", ")));
    }
    // No text means that some pair was shown and no paired group lacked a mean; Success then
    // stands, even if some materials have no accepted value.
    if (!finding.text.isEmpty()) {
        m_messages.append(finding);
        m_status = finding.level == ErrorMessage ? Error : SuccessWithWarnings;
    }
    emit finished(m_status);
}

// Can also be called before a run: plot() then makes an empty plot and the table has only its
// heading.
void ElementRmsQAQC::updateReport()
{
    clearReport();
    pushHtml(QAQCReport::reportHead());
    pushHtml(QStringLiteral("QA/QC report for element: <b>%1</b>")
                 .arg(checkedChannel().toHtmlEscaped()));
    pushHtml(QStringLiteral("<p>"));
    pushFigure(plot()->toPixmap(600, 400, 1.0));
    pushHtml(QStringLiteral("</p>"));
    pushHtml(QStringLiteral("<table id=\"data\">"));
    pushHtml(QStringLiteral("<tr><th><b>Reference Material</b></th><th><b>Measured</b></th><th><b>Accepted</b></th>"
                            "<th><b>% Diff</b></th><th><b>Variation %RSD</b></th><th><b>Min</b></th>"
                            "<th><b>Max</b></th></tr>\n"));
    // The map iterates in key order, so the table is sorted by material name, while the boxes
    // stand in the order the groups and materials were walked.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const ElementCheckRow& r = it.value();
        pushHtml(QStringLiteral("<tr>"));
        QAQCReport::pushCell(this, it.key());
        QAQCReport::pushCell(this, QString::number(r.measured, 'g', 6));
        QAQCReport::pushCell(this, valueOrNone(r.accepted, 'g', 6));
        QAQCReport::pushCell(this, valueOrNone(r.difference, 'f', 2));
        QAQCReport::pushCell(this, QString::number(r.variation, 'f', 2));
        QAQCReport::pushCell(this, QString::number(r.minimum, 'g', 6));
        QAQCReport::pushCell(this, QString::number(r.maximum, 'g', 6));
        pushHtml(QStringLiteral("</tr>"));
    }
    pushHtml(QStringLiteral("</table>"));
    emit reportChanged(html());
}

QWidget* ElementRmsQAQC::settingsWidget()
{
    auto* combo = new QComboBox();
    combo->setObjectName(QStringLiteral("ElementCombo"));
    combo->addItems(Session().data()->channelList(TimeSeriesData::tsOutput, QStringLiteral("ppm")));
    // The channel the run checks; one the session does not have shows as no choice.
    combo->setCurrentIndex(combo->findText(checkedChannel(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // textActivated fires only on a user's choice, so setting the index above starts no run.
    // Choosing the current entry again does repeat the check.
    connect(combo, &QComboBox::textActivated, this, [this](const QString& text) {
        m_settings.insert(kElement, text);
        run();
    });
    return combo;
}
