#include "zscoresqaqc.h"

#include "qaqcreport.h"
#include "qaqcsessionmaterial.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QResizeEvent>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const QString kGroupName = QStringLiteral("GroupName");
const QString kByChannel = QStringLiteral("ByChannel");
const QString kAlarm = QStringLiteral("Alarm");
const QString kWarn = QStringLiteral("Warn");

OstrelPlugin::PluginMetaData moduleMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::QAQC, QStringLiteral("Z Score"),
                                        QStringLiteral("Calculates and plots z-score for each selection."),
                                        QStringLiteral("1.0"), QStringLiteral("Ostrel developers"),
                                        QStringLiteral("ostrel-software"), QStringLiteral("None"), QString(),
                                        QString(), true, false, true);
}

void addLimitLine(QCustomPlot* plot, double y, const QColor& colour)
{
    auto* line = new QCPItemStraightLine(plot);
    line->point1->setCoords(0, y);
    line->point2->setCoords(1, y);
    line->setPen(QPen(colour, 1, Qt::DashLine));
}

// The y range: the tolerance band, half again beyond the larger tolerance, widened to hold every
// score drawn with room for its marker. A band of no height around no scores spans -1 to 1.
QCPRange scoreRange(double alarm, double warn, const QVector<double>& drawn)
{
    const double tolerance = std::max(std::isfinite(alarm) ? std::abs(alarm) : 0.0,
                                      std::isfinite(warn) ? std::abs(warn) : 0.0);
    QCPRange range(-1.5 * tolerance, 1.5 * tolerance);
    if (drawn.isEmpty() && tolerance == 0) return QCPRange(-1, 1);
    if (drawn.isEmpty()) return range;
    const auto [lowest, highest] = std::minmax_element(drawn.cbegin(), drawn.cend());
    const bool below = *lowest < range.lower;
    const bool above = *highest > range.upper;
    range.expand(QCPRange(*lowest, *highest));
    if (range.size() == 0) return QCPRange(range.lower - 1, range.upper + 1);
    // A score on the edge would show half its marker.
    const double margin = 0.05 * range.size();
    if (below || *lowest == range.lower) range.lower -= margin;
    if (above || *highest == range.upper) range.upper += margin;
    return range;
}

// A tolerance box that takes a number typed beyond its range and, when the editing ends, sets the
// nearest bound and says so (through `clamped`), where a plain spin box would drop the keystroke
// that leaves the range and keep what was typed before it (30 becoming 3).
class ToleranceBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    std::function<void(const QString& typed, double bound)> clamped;

    QValidator::State validate(QString& input, int& pos) const override
    {
        const QValidator::State state = QDoubleSpinBox::validate(input, pos);
        if (state != QValidator::Invalid) return state;
        return std::isfinite(typedValue(input)) ? QValidator::Intermediate : state;
    }

    void fixup(QString& input) const override
    {
        const double v = typedValue(input);
        if (std::isfinite(v) && (v > maximum() || v < minimum())) {
            const double bound = std::clamp(v, minimum(), maximum());
            if (clamped) clamped(input.trimmed(), bound);
            input = textFromValue(bound);
            return;
        }
        QDoubleSpinBox::fixup(input);
    }

private:
    // The number the text holds in the box's locale; NaN for anything else.
    double typedValue(const QString& input) const
    {
        bool ok = false;
        const double v = locale().toDouble(input.trimmed(), &ok);
        return ok ? v : kNaN;
    }
};

// A word-wrapped note that keeps the height its whole text needs at its width: a window laid out
// before the note showed (the settings pop-up) grows to hold it, where a plain label keeps the one
// line the layout first gave it and cuts the rest off.
class WrappedNote : public QLabel
{
public:
    using QLabel::QLabel;

    void say(const QString& text)
    {
        setText(text);
        show();
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fitHeight();
    }

private:
    void fitHeight()
    {
        if (width() <= 0) return;
        const int wanted = heightForWidth(width());
        if (wanted > 0 && wanted != minimumHeight()) setMinimumHeight(wanted);
    }
};

} // namespace

ZScoresQAQC::ZScoresQAQC() : PluginInterface(moduleMetaData())
{
    // A tolerance is on the absolute z-score: at least 0; none beyond 100 standard uncertainties
    // judges anything a measurement can give.
    declareSettings({
        SettingDeclaration::group(kGroupName).orEmpty(),
        SettingDeclaration::yesNo(kByChannel, false),
        SettingDeclaration::number(kAlarm, 0, 0, 100),
        SettingDeclaration::number(kWarn, 0, 0, 100),
    });
}

QCustomPlot* ZScoresQAQC::plot()
{
    if (m_plot) return m_plot;
    m_plot = new QCustomPlot();
    m_plot->legend->setVisible(true);
    auto* side = new QCPLayoutGrid();
    m_plot->plotLayout()->addElement(0, 1, side);
    side->addElement(0, 0, new QCPLayoutElement(m_plot));
    side->addElement(1, 0, m_plot->legend);
    side->addElement(2, 0, new QCPLayoutElement(m_plot));
    side->setMargins(QMargins(5, 5, 5, 5));
    m_plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    return m_plot;
}

ZScoresQAQC::~ZScoresQAQC()
{
    delete m_plot;
}

QObject* ZScoresQAQC::create()
{
    return OstrelPlugin::newInstance<ZScoresQAQC>();
}

QString ZScoresQAQC::name()
{
    return metaData().name;
}

QString ZScoresQAQC::checkedGroup()
{
    // Only a check that names no group is given one: a group the user chose stays, and a run
    // without it says so.
    const QString stored = textSetting(kGroupName);
    return stored.isEmpty() ? qaqcSessionMaterial() : stored;
}

void ZScoresQAQC::run()
{
    // The settings keep the group checked, as the exports and the saved session list them.
    plot();
    clearMessages();
    m_plot->clearGraphs();
    m_plot->clearPlottables();
    m_plot->clearItems();
    m_zScores.clear();
    m_scored.clear();

    QSharedPointer<SelectionGroup> group;
    ReferenceMaterial* rm = nullptr;
    // A check that cannot judge ends as Error with the reason as its one finding.
    const auto failWith = [this, &group](const QString& text) {
        QAQCMessage failure;
        failure.text = text;
        failure.level = ErrorMessage;
        failure.group = group;
        m_messages.append(failure);
        m_status = Error;
        emit finished(Error);
    };
    // Settings that cannot be used judge nothing: the check says which.
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        failWith(unusable);
        return;
    }
    const QString groupName = checkedGroup();
    if (!groupName.isEmpty()) m_settings.insert(kGroupName, groupName);
    const bool byChannel = yesNoSetting(kByChannel);
    const double alarm = numberSetting(kAlarm);
    const double warn = numberSetting(kWarn);
    try {
        group = Session().data()->selectionGroup(groupName);
        rm = Session().RMs()->referenceMaterial(groupName);
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("QAQC Z-score couldn't find a selection group / reference material named %1").arg(groupName);
        OvLog().error(text, QDateTime::currentDateTime());
        qDebug() << e.what();
        // The window's summary and the report file say why the check did not pass.
        failWith(text);
        return;
    }

    Status status = Success;
    const QList<QSharedPointer<Selection>> selections = group->selections();
    const QList<QSharedPointer<TimeSeriesData>> channels = Session().data()->timeSeriesList(TimeSeriesData::tsOutput);
    // The channels the material gives an accepted value and uncertainty of, and for each the
    // selections without a finite result of it: there is nothing to compare.
    QVector<bool> comparable(channels.size(), false);
    QVector<QStringList> withoutValue(channels.size());
    int compared = 0;
    for (const QSharedPointer<Selection>& s : selections) {
        for (int c = 0; c < channels.size(); ++c) {
            const QSharedPointer<TimeSeriesData>& channel = channels.at(c);
            const Key key(s, channel);
            m_scored << key;
            try {
                const double measured = Session().results()->result(s, channel).value();
                const QString element = channel->property("Element").toString();
                const Result* reference = rm->result(element);
                // The accepted value and its uncertainty in the channel's own units (the measurement's),
                // not in the units the material stores them in.
                const Result::Units units =
                    channel->name().contains(QLatin1String("wtpc")) ? Result::wtpc : Result::ppm;
                const double accepted = reference->valueInUnits(units);
                const double u =
                    reference->uncertainty() * Result::unitConversionFactor(reference->units(), units, element);
                double z = (measured - accepted) / u;
                if (std::isinf(z)) z = kNaN;
                m_zScores[key] = z;
                if (std::isfinite(accepted) && std::isfinite(u) && u != 0) {
                    comparable[c] = true;
                    if (!std::isfinite(measured)) withoutValue[c] << s->name();
                }
                if (std::isfinite(z)) ++compared;
                // The status is the highest level found; each score beyond a tolerance is a finding.
                const bool alarming = std::abs(z) > alarm;
                if (alarming)
                    status = SuccessWithAlerts;
                else if (std::abs(z) > warn && status == Success)
                    status = SuccessWithWarnings;
                if (alarming || std::abs(z) > warn) {
                    QAQCMessage finding;
                    finding.channel = channel;
                    finding.selection = s;
                    finding.group = group;
                    finding.level = alarming ? AlertMessage : WarningMessage;
                    finding.text = QStringLiteral("%1 of %2 had a z-score of %3, beyond the %4 tolerance of %5.")
                                       .arg(channel->name(), s->name())
                                       .arg(z)
                                       .arg(alarming ? QStringLiteral("alarm") : QStringLiteral("warning"))
                                       .arg(alarming ? alarm : warn);
                    m_messages.append(finding);
                }
            } catch (const std::exception& e) {
                qDebug() << e.what();
                m_zScores[key] = kNaN;
            }
        }
    }

    // A check with nothing finite to compare cannot pass; the channels some selections lack are named.
    QStringList comparableNames;
    for (int c = 0; c < channels.size(); ++c)
        if (comparable.at(c)) comparableNames << channels.at(c)->name();
    QAQCMessage lacking;
    lacking.group = group;
    if (compared == 0) {
        lacking.level = ErrorMessage;
        if (selections.isEmpty())
            lacking.text = tr("Nothing to compare for %1: the group has no selections.").arg(groupName);
        else if (comparableNames.isEmpty())
            lacking.text = tr("Nothing to compare for %1: no output channel measures an element it has an accepted "
                              "value and uncertainty of.")
                               .arg(groupName);
        else
            lacking.text = tr("Nothing to compare for %1: no selection has a value of %2.")
                               .arg(groupName, comparableNames.join(QStringLiteral(", ")));
        m_messages.append(lacking);
        status = Error;
    } else {
        for (int c = 0; c < channels.size(); ++c) {
            if (withoutValue.at(c).isEmpty()) continue;
            lacking.level = WarningMessage;
            lacking.channel = channels.at(c);
            lacking.text = ResultWarnings::aboutSelections(
                groupName, withoutValue.at(c), tr("has no value of %1 to compare").arg(channels.at(c)->name()),
                tr("have no value of %1 to compare").arg(channels.at(c)->name()));
            m_messages.append(lacking);
            if (status == Success) status = SuccessWithWarnings;
        }
    }

    const auto randomPen = [] {
        const int l = 50 + std::rand() % 150;
        const int sat = 50 + std::rand() % 150;
        const int h = std::rand() % 359;
        return QPen(QColor::fromHsl(h, sat, l, 255));
    };
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const int positions = byChannel ? channels.size() : selections.size();
    const int series = byChannel ? selections.size() : channels.size();
    for (int i = 0; i < positions; ++i)
        ticker->addTick(i, byChannel ? channels.at(i)->name() : selections.at(i)->name());
    QVector<double> drawn;
    for (int g = 0; g < series; ++g) {
        QCPGraph* graph = m_plot->addGraph();
        graph->setName(byChannel ? selections.at(g)->name() : channels.at(g)->name());
        graph->setLineStyle(QCPGraph::lsNone);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
        graph->setPen(randomPen());
        for (int i = 0; i < positions; ++i) {
            const Key key = byChannel ? Key(selections.at(g), channels.at(i)) : Key(selections.at(i), channels.at(g));
            const auto it = m_zScores.find(key);
            const double z = it == m_zScores.end() ? kNaN : it->second;
            if (!std::isfinite(z)) continue;
            graph->addData(i, z);
            drawn << z;
        }
    }
    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setTickLabelRotation(90);
    m_plot->xAxis->setSubTicks(false);
    QFont font = m_plot->xAxis->tickLabelFont();
    font.setPointSize(9);
    m_plot->xAxis->setTickLabelFont(font);
    // With no position at all the axis still spans one empty slot around 0.
    m_plot->xAxis->setRange(-0.5, std::max(positions, 1) - 0.5);
    addLimitLine(m_plot, alarm, Qt::red);
    addLimitLine(m_plot, -alarm, Qt::red);
    addLimitLine(m_plot, warn, QColor(QStringLiteral("orange")));
    addLimitLine(m_plot, -warn, QColor(QStringLiteral("orange")));
    m_plot->yAxis->setLabel(QStringLiteral("Z-Score"));
    m_plot->yAxis->setRange(scoreRange(alarm, warn, drawn));
    m_plot->axisRect()->setupFullAxesBox(false);
    m_plot->axisRect()->setMargins(QMargins(15, 15, 15, 15));
    m_plot->replot();

    updateReport();
    m_status = status;
    emit finished(status);
}

void ZScoresQAQC::updateReport()
{
    // A report of settings that cannot be used shows the tolerances as no number.
    const bool usable = settingRefusals().isEmpty();
    const double alarm = usable ? numberSetting(kAlarm) : kNaN;
    const double warn = usable ? numberSetting(kWarn) : kNaN;
    clearReport();
    pushHtml(QAQCReport::reportHead());
    // The group checked heads the report, as the material heads the accuracy check's.
    pushHtml(QStringLiteral("<h1>%1</h1>").arg((usable ? textSetting(kGroupName) : QString()).toHtmlEscaped()));
    pushHtml(QStringLiteral("<p>"));
    pushFigure(plot()->toPixmap(900, 600, 1.0));
    pushHtml(QStringLiteral("</p>"));
    pushHtml(QStringLiteral("<table id=\"data\">"));
    pushHtml(QStringLiteral(
        "<tr><th><b>Channel</b></th><th><b>Selection</b></th><th><b>Z-Score</b></th></tr>\n"));
    for (const Key& key : m_scored) {
        const auto entry = m_zScores.find(key);
        if (entry == m_zScores.end()) continue;
        const double z = entry->second;
        if (!std::isfinite(z) || !(std::abs(z) > warn)) continue;
        pushHtml(QStringLiteral("<tr>"));
        QAQCReport::pushCell(this, key.second->name());
        QAQCReport::pushCell(this, key.first->name());
        QAQCReport::pushCell(this, QString::number(z, 'g', 6),
                             QAQCReport::colourText(std::abs(z) > alarm ? QColor(255, 0, 0) : QColor(255, 165, 0)));
        pushHtml(QStringLiteral("</tr>"));
    }
    pushHtml(QStringLiteral("</table>"));
    emit reportChanged(html());
}

void ZScoresQAQC::storeFromEditor(const QString& key, const QVariant& value)
{
    m_settings.insert(key, value);
    run();
}

QWidget* ZScoresQAQC::settingsWidget()
{
    auto* widget = new QWidget();
    auto* form = new QFormLayout(widget);

    auto* group = new QComboBox(widget);
    group->setObjectName(QStringLiteral("GroupCombo"));
    for (const QSharedPointer<SelectionGroup>& g : Session().data()->selectionGroups())
        group->addItem(g->name(), QVariant::fromValue(g));
    // A group the session does not have shows as no choice, never as another group the run would not use.
    group->setCurrentIndex(group->findText(checkedGroup(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    form->addRow(tr("Group:"), group);

    auto* mode = new QComboBox(widget);
    mode->setObjectName(QStringLiteral("ModeCombo"));
    mode->addItems({QStringLiteral("Selections"), QStringLiteral("Channels")});
    const bool usable = settingRefusals().isEmpty();
    mode->setCurrentText(usable && yesNoSetting(kByChannel) ? QStringLiteral("Channels") : QStringLiteral("Selections"));
    form->addRow(tr("Mode:"), mode);

    // A number typed beyond the range is set to the bound, and the note under the boxes says so.
    auto* note = new WrappedNote(widget);
    note->setObjectName(QStringLiteral("ToleranceNote"));
    note->setWordWrap(true);
    note->hide();
    const auto spin = [&, usable](const QString& key, const QString& label, const QString& what) {
        auto* box = new ToleranceBox(widget);
        box->setObjectName(key);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        // The box offers the declared range and shows the tolerance the run uses.
        const SettingDeclaration* declared = m_declarations.find(key);
        const double stored = usable ? numberSetting(key) : declared->defaultValue().toDouble();
        box->setRange(declared->minimum(), declared->maximum());
        box->setValue(stored);
        // The note stands while the box holds the bound it was set to.
        auto shownFor = std::make_shared<double>(kNaN);
        box->clamped = [note, box, what, shownFor](const QString& typed, double bound) {
            note->say(tr("%1 is beyond the range of the %2 (%3 to %4): it is set to %5.")
                          .arg(typed, what, box->textFromValue(box->minimum()), box->textFromValue(box->maximum()),
                               box->textFromValue(bound)));
            *shownFor = bound;
        };
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), note, [note, shownFor](double v) {
            if (v != *shownFor) note->hide();
        });
        form->addRow(label, box);
        return box;
    };
    QDoubleSpinBox* warn = spin(kWarn, tr("Warning tolerance:"), tr("warning tolerance"));
    QDoubleSpinBox* alarm = spin(kAlarm, tr("Alarm tolerance:"), tr("alarm tolerance"));
    form->addRow(note);

    connect(group, &QComboBox::textActivated, this, [this](const QString& t) { storeFromEditor(kGroupName, t); });
    connect(mode, &QComboBox::textActivated, this,
            [this](const QString& t) { storeFromEditor(kByChannel, t == QLatin1String("Channels")); });
    connect(warn, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { storeFromEditor(kWarn, v); });
    connect(alarm, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { storeFromEditor(kAlarm, v); });
    return widget;
}
