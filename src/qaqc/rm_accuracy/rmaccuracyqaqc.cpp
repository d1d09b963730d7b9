#include "rmaccuracyqaqc.h"

#include "commonui/frontdialogs.h"
#include "qaqcreport.h"
#include "qaqcsessionmaterial.h"
#include "qaqcsecondaryexceptionstablemodel.h"

#include "commonui/commonui.h"
#include "delegates/itemdelegates.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "writers/outputfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>
#include <QVector>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const QString kRefMat = QStringLiteral("RefMat");
const QString kAccuracyAlarm = QStringLiteral("Default Accuracy Alarm Value");
const QString kAccuracyWarning = QStringLiteral("Default Accuracy Warning Value");
const QString kVariationAlarm = QStringLiteral("Default Variation Alarm Value");
const QString kVariationWarning = QStringLiteral("Default Variation Warning Value");
const QString kExceptions = QStringLiteral("exceptions");
const QString kMaskBelowLOD = QStringLiteral("MaskBelowLOD");

OstrelPlugin::PluginMetaData moduleMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::QAQC, QStringLiteral("Secondary Check"),
                                        QStringLiteral("Checks all elements of a given reference material"),
                                        QStringLiteral("1.0"), QStringLiteral("Ostrel developers"),
                                        QStringLiteral("ostrel-software"), QStringLiteral("None"), QString(),
                                        QString(), true, false, true);
}

// The mass of a channel name: the digits after its first run of letters; 0 without one. `ok` false
// when the digits do not read as a number.
double massOf(const QString& name, bool* ok)
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(name);
    *ok = true;
    if (!m.hasMatch()) return 0;
    return m.captured(1).toDouble(ok);
}

QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}

QString percentText(double v)
{
    return QString::number(v, 'f', 2);
}

QAQCModule::Status statusOf(QAQCModule::MessageLevel level)
{
    if (level == QAQCModule::ErrorMessage) return QAQCModule::Error;
    return level == QAQCModule::AlertMessage ? QAQCModule::SuccessWithAlerts : QAQCModule::SuccessWithWarnings;
}

} // namespace

RmAccuracyQAQC::RmAccuracyQAQC() : PluginInterface(moduleMetaData())
{
    // Thresholds are percentages of the accepted value (accuracy) and relative standard deviations
    // (variation): none below 0, and none beyond 1000 % judges a measurement.
    const auto threshold = [](const QString& key, double byDefault, const QString& unit) {
        return SettingDeclaration::number(key, byDefault, 0, 1000, unit);
    };
    declareSettings({
        // "---": no material chosen yet; the run takes the session's own (chooseSessionMaterial).
        SettingDeclaration::list(kRefMat, SettingDeclaration::material(QStringLiteral("RefMat")), {QStringLiteral("---")})
            .orSingle(),
        threshold(kAccuracyAlarm, 20, QStringLiteral("%")),
        threshold(kAccuracyWarning, 15, QStringLiteral("%")),
        threshold(kVariationAlarm, 30, QStringLiteral("% RSD")),
        threshold(kVariationWarning, 25, QStringLiteral("% RSD")),
        // Per output channel: its accuracy warning and alarm thresholds, and then its variation warning
        // and alarm thresholds (texts or numbers, as the settings file writes them).
        SettingDeclaration::dictionary(kExceptions, SettingDeclaration::Channel,
                                       SettingDeclaration::list(QStringLiteral("thresholds"),
                                                                threshold(QStringLiteral("threshold"), 0, QStringLiteral("%")))
                                           .withEntries(2, 4)),
        SettingDeclaration::yesNo(kMaskBelowLOD, true),
    });
    // The settings as made hold the placeholder as a text, as saved settings have always held it.
    m_settings.insert(kRefMat, QStringLiteral("---"));
}

QCustomPlot* RmAccuracyQAQC::plot()
{
    if (m_plot) return m_plot;
    m_plot = new QCustomPlot();
    // The plot is only drawn into figures, at their own size, and never shown: its own drawing area is
    // the smallest, so the replot it queues for itself draws next to nothing.
    m_plot->setViewport(QRect(0, 0, 1, 1));
    m_plot->axisRect()->setupFullAxesBox(true);
    m_graph = m_plot->addGraph();
    m_graph->setLineStyle(QCPGraph::lsNone);
    m_graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
    const QColor grey(150, 150, 150, 100);
    m_upperBars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    m_lowerBars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    for (QCPBars* bars : {m_upperBars, m_lowerBars}) {
        bars->setPen(QPen(grey));
        bars->setBrush(QBrush(grey, Qt::SolidPattern));
    }
    m_alarmUpper = new QCPItemLine(m_plot);
    m_alarmLower = new QCPItemLine(m_plot);
    m_warningUpper = new QCPItemLine(m_plot);
    m_warningLower = new QCPItemLine(m_plot);
    m_ticker = QSharedPointer<QCPAxisTickerText>::create();
    m_plot->xAxis->setTicker(m_ticker);
    m_plot->xAxis->setTickLabelRotation(90);
    m_plot->xAxis->setSubTicks(false);
    QFont font = m_plot->xAxis->tickLabelFont();
    font.setPointSize(9);
    m_plot->xAxis->setTickLabelFont(font);
    m_plot->yAxis->setLabel(QStringLiteral("Difference From Accepted (%)"));
    return m_plot;
}

RmAccuracyQAQC::~RmAccuracyQAQC()
{
    delete m_plot;
}

QObject* RmAccuracyQAQC::create()
{
    return OstrelPlugin::newInstance<RmAccuracyQAQC>();
}

QString RmAccuracyQAQC::name()
{
    return metaData().name;
}

bool RmAccuracyQAQC::lessByMass(const QString& r1, const QString& r2)
{
    bool ok1 = true;
    bool ok2 = true;
    const double m1 = massOf(r1, &ok1);
    const double m2 = massOf(r2, &ok2);
    if (!ok1 || !ok2) return ok1 < ok2 ? false : (ok1 == ok2 ? r1 < r2 : true);
    if (m1 != m2) return m1 < m2;
    return r1 < r2;
}

bool RmAccuracyQAQC::compareResults(QString r1, QString r2)
{
    return lessByMass(r1, r2);
}

QStringList RmAccuracyQAQC::sortedKeys() const
{
    QStringList keys = m_records.keys();
    std::stable_sort(keys.begin(), keys.end(), &RmAccuracyQAQC::lessByMass);
    return keys;
}

double RmAccuracyQAQC::meanLOD(const QSharedPointer<SelectionGroup>& group,
                               const QSharedPointer<TimeSeriesData>& channel) const
{
    double sum = 0;
    int n = 0;
    for (const QSharedPointer<Selection>& s : group->selections()) {
        const double lod = Session().results()->result(s, channel).LOD_Longerich();
        if (!std::isfinite(lod)) continue;
        sum += lod;
        ++n;
    }
    return n > 0 ? sum / n : kNaN;
}

void RmAccuracyQAQC::fail(const QString& text)
{
    QAQCMessage m;
    m.text = text;
    m.level = ErrorMessage;
    m_messages.append(m);
    m_failure = text;
    showFailure();
}

void RmAccuracyQAQC::showFailure()
{
    m_status = Error;
    // The report says why the check could not run instead of staying empty.
    clearReport();
    pushHtml(QAQCReport::reportHead());
    pushHtml(QStringLiteral("<h1>%1</h1><p>%2</p>").arg(tr("The check could not run"), m_failure.toHtmlEscaped()));
    emit finished(Error);
    emit reportChanged(html());
}

namespace {

// Why the check cannot run with the material its setting names, naming the setting and the material.
QString unavailableMaterial(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("No reference material was chosen: the setting \"%1\" names none.").arg(kRefMat);
    return QStringLiteral("The reference material \"%1\" chosen by the setting \"%2\" was not available, or did not "
                          "have any results.")
        .arg(name, kRefMat);
}

} // namespace

void RmAccuracyQAQC::chooseSessionMaterial()
{
    // Only the placeholder of a check nobody has set yet is replaced: a material the user chose stays,
    // and a run without it says why it cannot go on.
    // A file that leaves the setting out has the placeholder too.
    const QVariant stored = m_settings.value(kRefMat, QStringLiteral("---"));
    const bool placeholder = stored.userType() == QMetaType::QString
                                 ? stored.toString() == QLatin1String("---")
                                 : stored.toStringList() == QStringList{QStringLiteral("---")};
    if (!placeholder) return;
    const QString chosen = qaqcSessionMaterial();
    if (!chosen.isEmpty()) m_settings.insert(kRefMat, chosen);
}

void RmAccuracyQAQC::run()
{
    chooseSessionMaterial();
    plot();
    clearMessages();
    m_findingCount = 0;
    clearReport();
    m_records.clear();
    m_compared.clear();
    m_failure.clear();
    // Settings that cannot be used check nothing: the check says which.
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        fail(unusable);
        return;
    }
    // The placeholder of a check nobody set names no material (the session had none to take).
    QStringList names;
    for (const QVariant& name : listSetting(kRefMat))
        if (name.toString() != QLatin1String("---")) names << name.toString();
    const double alarm = numberSetting(kAccuracyAlarm);
    const double warning = numberSetting(kAccuracyWarning);
    const bool mask = yesNoSetting(kMaskBelowLOD);

    const QPen solid(Qt::red, 1, Qt::SolidLine);
    const QPen dashed(Qt::red, 1, Qt::DashLine);
    const auto place = [](QCPItemLine* line, double y, const QPen& pen) {
        line->start->setCoords(0, y);
        line->end->setCoords(100, y);
        line->setPen(pen);
    };
    place(m_alarmUpper, alarm, solid);
    place(m_alarmLower, -alarm, solid);
    place(m_warningUpper, warning, dashed);
    place(m_warningLower, -warning, dashed);

    DataManager* data = Session().data();
    if (data->timeSeriesList(TimeSeriesData::tsOutput).isEmpty()) {
        const QString text = QStringLiteral("QAQC module Secondary Ref Mat Check was run, but no output channels "
                                            "were available. Have you run a DRS yet?");
        OvLog().information(text);
        // A template step reads status() after run(): an early end must not leave the last run's status.
        fail(text);
        return;
    }

    const QStringList groupNames = data->selectionGroupNames();
    const QStringList materialNames = Session().RMs()->referenceMaterialNames();
    const bool available = std::any_of(names.cbegin(), names.cend(), [&](const QString& n) {
        return groupNames.contains(n) && materialNames.contains(n);
    });
    if (!available) {
        fail(unavailableMaterial(names.value(0)));
        return;
    }

    // The output channels and the element each one measures, read once for every material and element
    // below: the same channels, in the same order, as a look-up by element gives.
    const QList<QSharedPointer<TimeSeriesData>> outputs = data->timeSeriesList(TimeSeriesData::tsOutput);
    QVector<QVariant> outputElements;
    outputElements.reserve(outputs.size());
    for (const QSharedPointer<TimeSeriesData>& channel : outputs)
        outputElements.append(channel->properties().value(QStringLiteral("Element")));

    for (const QString& rmName : names) {
        m_graph->data()->clear();
        m_upperBars->data()->clear();
        m_lowerBars->data()->clear();
        ReferenceMaterial* rm = nullptr;
        QSharedPointer<SelectionGroup> group;
        try {
            rm = Session().RMs()->referenceMaterial(rmName);
            group = data->selectionGroup(rmName);
        } catch (const std::exception& e) {
            qDebug() << e.what();
            OvLog().debug(QString::fromUtf8(e.what()));
            fail(unavailableMaterial(rmName));
            return;
        }

        for (Result* value : *rm->results()) {
            const QString element = value->name();
            const QVariant elementValue(element);
            for (int c = 0; c < outputs.size(); ++c) {
                if (!(outputElements.at(c) == elementValue)) continue;
                const QSharedPointer<TimeSeriesData>& channel = outputs.at(c);
                const GroupStatsStruct stats = Session().results()->groupStats(
                    group, channel, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
                const bool wtpc = channel->name().contains(QLatin1String("wtpc"));
                const double accepted = value->valueInUnits(wtpc ? Result::wtpc : Result::ppm);
                const double lodScale = wtpc ? 0.0001 : 1.0;

                AccuracyRecord r;
                r.element = element;
                r.measured = stats.mean;
                r.accepted = accepted;
                r.percentDifference = (stats.mean - accepted) * 100.0 / accepted;
                r.variation = stats.uncertainty * 100.0 / stats.mean;
                r.minimum = stats.min;
                r.maximum = stats.max;
                r.calibrant = channel->property("Reference Material").toString();
                if (r.calibrant == QLatin1String("Model"))
                    r.calibrant = QStringLiteral("Model;%1;%2")
                                      .arg(channel->property("ModelChannels").toString(),
                                           channel->property("ModelFitType").toString());
                const double lod = meanLOD(group, channel) * lodScale;
                r.belowLOD = lod > stats.mean || lod > accepted;
                r.acceptedUncertaintyPercent = value->uncertainty() * 100.0 / value->value();
                m_records.insert(channel->name(), r);
            }
        }
    }

    m_compared = names.join(QStringLiteral(", "));
    const QStringList keys = sortedKeys();
    m_ticker->clear();
    double largest = 0;
    for (int i = 0; i < keys.size(); ++i) {
        const AccuracyRecord& r = m_records[keys.at(i)];
        m_ticker->addTick(i, keys.at(i));
        if (r.belowLOD && mask) {
            m_graph->addData(i, kNaN);
            m_upperBars->addData(i, kNaN);
            m_lowerBars->addData(i, kNaN);
            continue;
        }
        m_graph->addData(i, r.percentDifference);
        m_upperBars->addData(i, r.acceptedUncertaintyPercent);
        m_lowerBars->addData(i, -r.acceptedUncertaintyPercent);
        // The range holds the points and the bars of the accepted values' uncertainty alike.
        for (const double v : {r.percentDifference, r.acceptedUncertaintyPercent})
            if (std::isfinite(v)) largest = std::max(largest, std::abs(v));
    }
    m_plot->xAxis->setRange(-0.5, keys.size() - 0.5);
    m_plot->yAxis->rescale();
    m_plot->yAxis->setRange(-1.1 * largest, 1.1 * largest);

    updateReport();
}

void RmAccuracyQAQC::appendFinding(const QString& text, MessageLevel level)
{
    QAQCMessage m;
    m.text = text;
    m.level = level;
    m_messages.append(m);
    ++m_findingCount;
    // The status is the highest level found, whatever the order of the findings.
    m_status = std::max(m_status, statusOf(level));
}

void RmAccuracyQAQC::updateReport()
{
    // A run that could not check anything stays an Error however often its report is made again.
    if (!m_failure.isEmpty()) {
        showFailure();
        return;
    }
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        fail(unusable);
        return;
    }
    const QString refMat = listSetting(kRefMat).value(0).toString();
    const double accuracyAlarm = numberSetting(kAccuracyAlarm);
    const double accuracyWarning = numberSetting(kAccuracyWarning);
    const double variationAlarm = numberSetting(kVariationAlarm);
    const double variationWarning = numberSetting(kVariationWarning);
    const QVariantMap exceptions = recordSetting(kExceptions);
    // An exception for a channel the session has no output of excepts nothing: it is named.
    QStringList unmatched;
    for (auto it = exceptions.constBegin(); it != exceptions.constEnd(); ++it)
        if (!m_records.contains(it.key())) unmatched << it.key();

    // The findings of the previous update make way for this one's.
    while (m_findingCount > 0 && !m_messages.isEmpty()) {
        m_messages.removeLast();
        --m_findingCount;
    }
    m_findingCount = 0;

    clearReport();
    m_status = Success;

    pushHtml(QAQCReport::reportHead());
    pushHtml(QStringLiteral("<h1>%1</h1>").arg(refMat.toHtmlEscaped()));
    pushHtml(QStringLiteral("<p>"));
    pushFigure(plot()->toPixmap(850, 425, 1.0));
    pushHtml(QStringLiteral("</p><br>"));
    pushHtml(QStringLiteral("<table id=\"data\">"));
    pushHtml(QStringLiteral("<tr><th><b>Channel</b></th><th><b>Element</b></th><th><b>Measured</b></th>"
                            "<th><b>Accepted</b></th><th><b>% Diff</b></th><th><b>Variation (%RSD)</b></th>"
                            "<th><b>Minimum</b></th><th><b>Maximum</b></th><th><b>&#60; LOD</b></th>"
                            "<th><b>Calibrant</b></th></tr>\n"));

    double sum = 0;
    // Channels without a difference (no measured mean, or no accepted value) compared nothing.
    QStringList withoutValue;
    for (const QString& key : sortedKeys()) {
        const AccuracyRecord& r = m_records[key];
        const QVariantList exception = exceptions.value(key).toList();
        pushHtml(QStringLiteral("<tr>"));
        QAQCReport::pushCell(this, key);
        QAQCReport::pushCell(this, r.element);
        QAQCReport::pushCell(this, numberText(r.measured));
        QAQCReport::pushCell(this, numberText(r.accepted));

        // One two-step test of |value| against a warning and an alarm threshold; the colour of its cell.
        const auto classify = [this, &key](double value, double warn, double alarm, const QString& warnText,
                                           const QString& alarmText) {
            const double d = std::abs(value);
                if (warn < d && alarm > d) {
                appendFinding(warnText.arg(key, QString::number(value, 'g', 6), QString::number(warn, 'g', 6)),
                              WarningMessage);
                return QStringLiteral("orange");
            }
            if (alarm <= d) {
                appendFinding(alarmText.arg(key, QString::number(value, 'g', 6), QString::number(alarm, 'g', 6)),
                              AlertMessage);
                return QStringLiteral("red");
            }
            return QString();
        };

        const bool ownAccuracy = exception.size() >= 2;
        const QString accuracyColour = classify(
            r.percentDifference, ownAccuracy ? exception.at(0).toDouble() : accuracyWarning,
            ownAccuracy ? exception.at(1).toDouble() : accuracyAlarm,
            QStringLiteral("%1 had a percentage difference from the accepted value (%2%) greater than the warning "
                           "threshold amount of %3%."),
            QStringLiteral("%1 had a percentage difference from the accepted value (%2%) greater than the alert "
                           "threshold amount of %3%."));
        QAQCReport::pushCell(this, percentText(r.percentDifference), accuracyColour);

        const bool ownVariation = exception.size() >= 4;
        const QString variationColour = classify(
            r.variation, ownVariation ? exception.at(2).toDouble() : variationWarning,
            ownVariation ? exception.at(3).toDouble() : variationAlarm,
            QStringLiteral("%1 results had a variation (%2% RSD) greater than the warning threshold amount of %3% RSD."),
            QStringLiteral("%1 results had a variation (%2% RSD) greater than the alarm threshold amount of %3% RSD."));
        QAQCReport::pushCell(this, percentText(r.variation), variationColour);

        QAQCReport::pushCell(this, numberText(r.minimum));
        QAQCReport::pushCell(this, numberText(r.maximum));
        QAQCReport::pushCell(this, r.belowLOD ? QStringLiteral("Yes") : QStringLiteral("No"),
                             r.belowLOD ? QStringLiteral("red") : QString());
        QAQCReport::pushCell(this, r.calibrant);
        pushHtml(QStringLiteral("</tr>"));
        // A channel without a usable difference adds nothing to the sum (it would make the sum NaN).
        if (std::isfinite(r.percentDifference)) sum += std::abs(r.percentDifference);
        // An infinite difference (an accepted value of 0) is an alarm of its own.
        if (std::isnan(r.percentDifference)) withoutValue << key;
    }
    // A check with nothing finite to compare cannot pass; one that lacks some channels names them.
    if (!m_compared.isEmpty()) {
        if (m_records.isEmpty())
            appendFinding(tr("Nothing to compare for %1: no output channel measures an element it has an accepted "
                             "value of.")
                              .arg(m_compared),
                          ErrorMessage);
        else if (withoutValue.size() == m_records.size())
            appendFinding(tr("Nothing to compare for %1: none of its channels has a measured and an accepted value "
                             "(%2).")
                              .arg(m_compared, withoutValue.join(QStringLiteral(", "))),
                          ErrorMessage);
        else if (!withoutValue.isEmpty())
            appendFinding(tr("%1 has no measured and accepted value to compare for %2.")
                              .arg(m_compared, withoutValue.join(QStringLiteral(", "))),
                          WarningMessage);
    }
    if (!unmatched.isEmpty())
        appendFinding(tr("The exceptions for %1 except nothing: %2 has no such output channel to check.")
                          .arg(unmatched.join(QStringLiteral(", ")), refMat),
                      WarningMessage);
    pushHtml(QStringLiteral("<tr></tr>"));
    pushHtml(QStringLiteral("<tr><td style=\"text-weight=bold\">Sum of Abs % Diffs</td><td></td><td></td><td></td>"
                            "<td>%1</td></tr>")
                 .arg(sum));
    pushHtml(QStringLiteral("</table>"));

    emit finished(m_status);
    emit reportChanged(html());
}

void RmAccuracyQAQC::storeFromEditor(const QString& key, const QVariant& value)
{
    m_settings.insert(key, value);
    if (!isPTAction()) run();
}

QWidget* RmAccuracyQAQC::settingsWidget()
{
    auto* widget = new QWidget();
    auto* layout = new QVBoxLayout(widget);

    auto* top = new QHBoxLayout();
    chooseSessionMaterial();
    // Settings that cannot be used (a file's) show the defaults; a run names what was refused.
    const bool usable = settingRefusals().isEmpty();
    auto* combo = new QComboBox(widget);
    combo->setObjectName(QStringLiteral("RefMatCombo"));
    combo->setToolTip(tr("Select the reference material"));
    for (ReferenceMaterial* rm : Session().RMs()->referenceMaterials())
        combo->addItem(rm->property(QStringLiteral("Name")).toString());
    const int current =
        combo->findText(settingRefusals().isEmpty() ? listSetting(kRefMat).value(0).toString() : QString(), Qt::MatchExactly);
    // A stored name that is no material shows an empty choice, not another material.
    combo->setCurrentIndex(current);
    connect(combo, &QComboBox::textActivated, this,
            [this](const QString& text) { storeFromEditor(kRefMat, text); });
    top->addWidget(combo, 1);

    auto* files = new QToolButton(widget);
    files->setObjectName(QStringLiteral("SettingsFileButton"));
    files->setPopupMode(QToolButton::InstantPopup);
    files->setIcon(CUI().icon(0xF115));
    auto* menu = new QMenu(files);
    QAction* save = menu->addAction(tr("Save Settings"));
    connect(save, &QAction::triggered, this, &RmAccuracyQAQC::saveSettingsToFile);
    QAction* load = menu->addAction(tr("Load Settings"));
    connect(
        load, &QAction::triggered, this,
        [this] {
            loadSettingsFromFile();
            if (!isPTAction()) run();
        },
        Qt::QueuedConnection);
    files->setMenu(menu);
    top->addWidget(files);
    layout->addLayout(top);

    struct Row
    {
        const QString& key;
        const char* label;
        const char* tip;
    };
    const Row rows[] = {
        {kAccuracyAlarm, "Default alarm value (%): ",
         "If the average measured value is beyond this value, an error will recorded (red values in table). This is "
         "the solid dashed line in the plot."},
        {kAccuracyWarning, "Default warning value (%): ",
         "If the average measured value is beyond this value, a warning will recorded (yellow values in table). This "
         "is the red dashed line in the plot."},
        {kVariationAlarm, "Default variation alarm value (%RSD): ",
         "If the measured results for an element have greater than this amount of %RSD, an error will be recorded "
         "(red Variation values in the table)."},
        {kVariationWarning, "Default variation warning value (%RSD): ",
         "If the measured results for an element have greater than this amount of %RSD, a warning will be recorded "
         "(yellow Variation values in the table)."},
    };
    auto* form = new QFormLayout();
    for (const Row& row : rows) {
        auto* spin = new QDoubleSpinBox(widget);
        spin->setObjectName(row.key);
        spin->setToolTip(tr(row.tip));
        // The box offers the declared range and shows the threshold the run uses.
        const SettingDeclaration* declared = m_declarations.find(row.key);
        spin->setRange(declared->minimum(), declared->maximum());
        spin->setValue(usable ? numberSetting(row.key) : declared->defaultValue().toDouble());
        const QString key = row.key;
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, key](double v) { storeFromEditor(key, v); });
        form->addRow(tr(row.label), spin);
    }
    layout->addLayout(form);

    auto* table = new QTableView(widget);
    table->setObjectName(QStringLiteral("ExceptionsTable"));
    auto* model = new QAQCSecondaryExceptionsTableModel(widget);
    model->setExceptions(usable ? m_settings.value(kExceptions).toMap() : QVariantMap());
    table->setModel(model);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (!isPTAction()) {
        // On the QA/QC page a channel is picked from the session's output channels; a template may
        // name channels the session does not have yet, so there it is free text.
        table->setItemDelegateForColumn(
            0, new ComboBoxDelegate(Session().data()->channelList(TimeSeriesData::tsOutput), table));
    }
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, model] { storeFromEditor(kExceptions, model->exceptions()); });
    connect(table, &QTableView::clicked, this, [this, model, table](const QModelIndex& index) {
        const bool addRow = index.row() == model->rowCount() - 1;
        if (!addRow && index.column() == QAQCSecondaryExceptionsTableModel::kRemoveColumn) {
            model->removeExceptionRow(index.row());
            table->clearSelection();
            storeFromEditor(kExceptions, model->exceptions());
        } else if (addRow && index.column() == 0) {
            const QStringList outputs = Session().data()->channelList(TimeSeriesData::tsOutput);
            model->addExceptionRow(index.row(), QModelIndex(),
                                   outputs.isEmpty() ? QStringLiteral("[Output Channel Name]") : outputs.first());
        }
    });
    layout->addWidget(table);

    auto* mask = new QCheckBox(tr("Hide elements below the mean LOD"), widget);
    mask->setObjectName(kMaskBelowLOD);
    mask->setChecked(usable ? yesNoSetting(kMaskBelowLOD) : true);
    connect(mask, &QCheckBox::clicked, this, [this](bool checked) { storeFromEditor(kMaskBelowLOD, checked); });
    layout->addWidget(mask);
    return widget;
}

void RmAccuracyQAQC::saveSettingsToFile()
{
    QSettings settings;
    const QString folder =
        settings.value(QStringLiteral("paths/lastqaqcsettingspath"), QDir::home().absolutePath()).toString();
    QString path = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"), folder);
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".json"))) path += QStringLiteral(".json");
    QJsonObject json;
    settingsToJson(json);
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    // Written through a temporary file: a failed or short write is reported and leaves no half file.
    SafeSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "Couldn't open save file.";
        OvLog().warningWithOrigin(QStringLiteral("Couldn't save QAQC settings file"), QString::fromUtf8(Q_FUNC_INFO));
        return;
    }
    settings.setValue(QStringLiteral("paths/lastqaqcsettingspath"), QFileInfo(path).absolutePath());
}

void RmAccuracyQAQC::loadSettingsFromFile()
{
    QSettings settings;
    const QString folder =
        settings.value(QStringLiteral("paths/lastqaqcsettingspath"), QDir::home().absolutePath()).toString();
    const QString path = frontdialogs::getOpenFileName(nullptr, tr("Please choose a settings file"), folder);
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Couldn't open save file.";
        OvLog().warningWithOrigin(QStringLiteral("Couldn't load QAQC settings file"), QString::fromUtf8(Q_FUNC_INFO));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // A file that is not a JSON object would empty every setting: it is refused and nothing changes.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning() << "Couldn't open save file.";
        OvLog().warningWithOrigin(QStringLiteral("Couldn't load QAQC settings file"), QString::fromUtf8(Q_FUNC_INFO));
        return;
    }
    loadSettings(doc.object());
    updateReport();
    settings.setValue(QStringLiteral("paths/lastqaqcsettingspath"), QFileInfo(path).absolutePath());
}
