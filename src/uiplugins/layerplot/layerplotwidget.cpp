#include "layerplotwidget.h"

#include "layerplotaverage.h"

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "helpers/downhole.h"
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"
#include "widgets/channelsmenu.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace {

const QString kGeometry = QStringLiteral("Layerplot/geometry");
const QString kAlignmentMode = QStringLiteral("Layerplot/AlignmentMode");
const QString kSelAlignment = QStringLiteral("Layerplot/selAlignment");
const QString kBsMethod = QStringLiteral("Layerplot/bsMethod");
const QString kShowStats = QStringLiteral("Layerplot/showStats");
const QString kShowDH = QStringLiteral("Layerplot/showDH");
const QString kShowDHStats = QStringLiteral("Layerplot/showDHStats");
const QString kBsParam = QStringLiteral("Layerplot/bsParam");
const QString kBsChannel = QStringLiteral("Layerplot/bsChannel");
const QString kChannel = QStringLiteral("Layerplot/channel");
const QString kGroup = QStringLiteral("Layerplot/group");

constexpr double kDownholeLimit = 90.0;

void logOddity(const QString& text, const char* origin)
{
    OvLog().debugWithOrigin(text, QString::fromUtf8(origin), QDateTime::currentDateTime());
    qDebug().noquote() << text << origin;
}

arma::vec asVec(const QSharedPointer<OstrelArray>& a)
{
    return a ? arma::vec(*a) : arma::vec();
}

// The reference time of a selection's samples for the alignment; false for a selection without any.
bool referenceTime(const arma::vec& t, int alignment, double* reference)
{
    if (t.is_empty())
        return false;
    switch (alignment) {
    case LayerplotWidget::SelectionStarts:
        *reference = t.front();
        break;
    case LayerplotWidget::SelectionEnds:
        *reference = t.back();
        break;
    default:
        *reference = t[t.n_elem / 2];
        break;
    }
    return true;
}

QCPItemText* addLabel(QCustomPlot* plot, const QString& text, double x, Qt::Alignment position)
{
    auto* label = new QCPItemText(plot);
    label->position->setType(QCPItemPosition::ptAxisRectRatio);
    label->position->setCoords(x, 0.01);
    label->setPositionAlignment(position | Qt::AlignTop);
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + 2);
    label->setFont(font);
    label->setText(text);
    return label;
}

} // namespace

LayerplotWidget::LayerplotWidget(QWidget* parent) : QWidget(parent)
{
    buildForm();
    uitool::makeToolWindow(this, tr("Stacked Plot"), true);

    const QPalette pal = palette();
    m_plot->setBackground(QBrush(pal.color(QPalette::Window)));
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setTickLabelColor(pal.color(QPalette::Text));
        axis->setLabelColor(pal.color(QPalette::Text));
    }
    m_plot->axisRect()->setBackground(QBrush(Qt::white));

    const QString kept = m_groupComboBox->currentText();
    m_groupComboBox->clear();
    m_groupComboBox->addItems(Session().data()->selectionGroupNames());
    m_groupComboBox->setCurrentIndex(m_groupComboBox->findText(kept, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_tabWidget->setCurrentIndex(0);

    QSettings settings;
    uitool::restoreGeometry(this, kGeometry);
    const int mode = uitool::enumValue<Mode>(settings.value(kAlignmentMode, QStringLiteral("ByBeamSeconds")).toString());
    if (mode >= 0)
        m_tabWidget->setCurrentIndex(mode);
    const QMetaEnum alignments = QMetaEnum::fromType<SelectionAlignment>();
    for (int i = 0; i < alignments.keyCount(); ++i)
        m_selAlignmentComboBox->addItem(QIcon(), QString::fromLatin1(alignments.key(i)));
    m_selAlignmentComboBox->setCurrentIndex(
        uitool::enumValue<SelectionAlignment>(settings.value(kSelAlignment, QStringLiteral("SelectionStarts")).toString()));
    m_bsMethodComboBox->setCurrentText(settings.value(kBsMethod, QStringLiteral("Laser log")).toString());
    m_statsCheckBox->setChecked(settings.value(kShowStats, false).toBool());
    m_meanCheckBox->setChecked(settings.value(kShowDH, false).toBool());
    m_meanStatsCheckBox->setChecked(settings.value(kShowDHStats, false).toBool());
    m_beamSecondsParamLineEdit->setText(settings.value(kBsParam, QStringLiteral("1000")).toString());
    m_beamSecondsChannelComboBox->selectChannels({settings.value(kBsChannel).toString()});
    m_channelComboBox->selectChannels({settings.value(kChannel).toString()});
    m_groupComboBox->setCurrentIndex(
        m_groupComboBox->findText(settings.value(kGroup).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));

    const auto redraw = [this]() { updatePlot(); };
    connect(m_channelComboBox, &ChannelsComboBox::channelsChanged, this, redraw);
    connect(m_groupComboBox, &QComboBox::currentTextChanged, this, redraw);
    connect(m_bsMethodComboBox, &QComboBox::currentTextChanged, this, redraw);
    connect(m_beamSecondsChannelComboBox, &ChannelsComboBox::channelsChanged, this, redraw);
    connect(m_beamSecondsParamLineEdit, &QLineEdit::textEdited, this, redraw);
    connect(m_meanCheckBox, &QCheckBox::toggled, this, redraw);
    connect(m_statsCheckBox, &QCheckBox::toggled, this, redraw);
    connect(m_meanStatsCheckBox, &QCheckBox::toggled, this, redraw);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, redraw);
    connect(m_selAlignmentComboBox, &QComboBox::currentTextChanged, this, redraw);

    updateBeamSecondsControls();
    updatePlot();
}

void LayerplotWidget::buildForm()
{
    setObjectName(QStringLiteral("LayerplotWidget"));
    resize(698, 686);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* form = new QFormLayout();
    form->setObjectName(QStringLiteral("formLayout_5"));
    verticalLayout->addLayout(form);

    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_groupComboBox = new QComboBox(this);
    m_groupComboBox->setObjectName(QStringLiteral("groupComboBox"));
    form->addRow(label("groupLabel", tr("Group")), m_groupComboBox);
    m_channelComboBox = new ChannelsComboBox(this);
    m_channelComboBox->setObjectName(QStringLiteral("channelComboBox"));
    form->addRow(label("channelLabel", tr("Channel")), m_channelComboBox);

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* bsTab = new QWidget();
    bsTab->setObjectName(QStringLiteral("bsTab"));
    auto* bsForm = new QFormLayout(bsTab);
    bsForm->setObjectName(QStringLiteral("formLayout_3"));
    m_bsMethodComboBox = new QComboBox(bsTab);
    m_bsMethodComboBox->setObjectName(QStringLiteral("bsMethodComboBox"));
    // The method texts are what the update compares and the settings keep: they are not translated.
    m_bsMethodComboBox->addItems({QStringLiteral("Laser log"), QStringLiteral("Jump threshold"),
                                  QStringLiteral("Cutoff threshold")});
    bsForm->addRow(label("beamSecondsMethodLabel", tr("Beam seconds method")), m_bsMethodComboBox);
    m_beamSecondsChannelLabel = label("beamSecondsChannelLabel", tr("Beam seconds channel"));
    m_beamSecondsChannelComboBox = new ChannelsComboBox(bsTab);
    m_beamSecondsChannelComboBox->setObjectName(QStringLiteral("beamSecondsChannelComboBox"));
    bsForm->addRow(m_beamSecondsChannelLabel, m_beamSecondsChannelComboBox);
    m_beamSecondsParamLabel = label("beamSecondsParamLabel", tr("Beam seconds param"));
    m_beamSecondsParamLineEdit = new QLineEdit(bsTab);
    m_beamSecondsParamLineEdit->setObjectName(QStringLiteral("beamSecondsParamLineEdit"));
    bsForm->addRow(m_beamSecondsParamLabel, m_beamSecondsParamLineEdit);
    m_tabWidget->addTab(bsTab, tr("Arrange by Beam Seconds"));
    auto* selTab = new QWidget();
    selTab->setObjectName(QStringLiteral("selTab"));
    auto* selForm = new QFormLayout(selTab);
    selForm->setObjectName(QStringLiteral("formLayout_4"));
    m_selAlignmentComboBox = new QComboBox(selTab);
    m_selAlignmentComboBox->setObjectName(QStringLiteral("selAlignmentComboBox"));
    selForm->addRow(label("selAlignmentLabel", tr("Selection alignment")), m_selAlignmentComboBox);
    m_tabWidget->addTab(selTab, tr("Arrange by Selection Alignment"));
    form->addRow(m_tabWidget);

    auto* checks = new QHBoxLayout();
    checks->setObjectName(QStringLiteral("horizontalLayout_2"));
    checks->setContentsMargins(-1, 5, -1, -1);
    m_statsCheckBox = new QCheckBox(tr("Group stats"), this);
    m_statsCheckBox->setObjectName(QStringLiteral("statsCheckBox"));
    m_meanCheckBox = new QCheckBox(tr("Time resolved mean"), this);
    m_meanCheckBox->setObjectName(QStringLiteral("meanCheckBox"));
    m_meanStatsCheckBox = new QCheckBox(tr("Time resolved mean stats"), this);
    m_meanStatsCheckBox->setObjectName(QStringLiteral("meanStatsCheckBox"));
    checks->addWidget(m_statsCheckBox);
    checks->addWidget(m_meanCheckBox);
    checks->addWidget(m_meanStatsCheckBox);
    checks->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    form->addRow(checks);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::RichText);
    m_notice->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_notice->hide();
    // A method offered in the notice is chosen by its link.
    connect(m_notice, &QLabel::linkActivated, this,
            [this](const QString& method) { m_bsMethodComboBox->setCurrentText(method); });
    verticalLayout->addWidget(m_notice);

    m_plot = new OstrelCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("plot"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(m_plot);
    m_tabWidget->setCurrentIndex(0);
}

void LayerplotWidget::updateBeamSecondsControls()
{
    const bool log = m_bsMethodComboBox->currentText().contains(QLatin1String("log"), Qt::CaseInsensitive);
    for (QWidget* w : std::initializer_list<QWidget*>{m_beamSecondsChannelLabel, m_beamSecondsChannelComboBox,
                                                      m_beamSecondsParamLabel, m_beamSecondsParamLineEdit})
        w->setVisible(!log);
}

void LayerplotWidget::updatePlot()
{
    m_plot->clearGraphs();
    m_plot->clearPlottables();
    m_plot->clearItems();
    updateBeamSecondsControls();
    setNotice(QString());

    const QString channelName = m_channelComboBox->channelsString();
    const QString groupName = m_groupComboBox->currentText();
    const int mode = m_tabWidget->currentIndex();
    if (mode != ByBeamSeconds && mode != BySelection) {
        logOddity(tr("LayerplotWidget received an invalid mode. This shouldn't happen."), Q_FUNC_INFO);
        return;
    }
    const QString method = m_bsMethodComboBox->currentText();
    const QString bsChannelName = m_beamSecondsChannelComboBox->channelsString();
    bool ok = false;
    double parameter = m_beamSecondsParamLineEdit->text().toDouble(&ok);
    if (!ok)
        parameter = 0.0;
    const bool showMean = m_meanCheckBox->isChecked();
    const bool showStats = m_statsCheckBox->isChecked();
    const bool showMeanStats = m_meanStatsCheckBox->isChecked();
    const int alignment = m_selAlignmentComboBox->currentIndex();
    if (channelName.isEmpty() || groupName.isEmpty() || method.isEmpty())
        return;

    DataManager* data = Session().data();
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<TimeSeriesData> channel;
    try {
        group = data->selectionGroup(groupName);
        channel = data->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception& e) {
        // A group removed or a channel renamed since the window opened: nothing to draw.
        setNotice(QString::fromUtf8(e.what()).toHtmlEscaped());
        return;
    }
    if (!group || !channel)
        return;
    const QList<QSharedPointer<Selection>> selections = group->selections();
    const int n = selections.size();
    QCPColorGradient gradient = gradientpresets::gradient(QCPColorGradient::gpIon);
    const auto addTrace = [&](int i, const arma::vec& keys, const arma::vec& values) {
        QCPGraph* graph = m_plot->addGraph();
        graph->setPen(QPen(QColor(gradient.color(i, QCPRange(0, n), false))));
        setGraphData(graph, keys, values, false);
    };

    QSharedPointer<TimeSeriesData> beamSeconds;
    if (mode == ByBeamSeconds) {
        beamSeconds = beamSecondsForDrawing(method, bsChannelName, parameter);
        if (!beamSeconds) {
            m_plot->replot(QCustomPlot::rpRefreshHint);
            return;
        }
        for (int i = 0; i < n; ++i)
            addTrace(i, asVec(beamSeconds->extractData(selections.at(i))), asVec(channel->extractData(selections.at(i))));
    } else {
        if (alignment < SelectionStarts || alignment > SelectionCenters) {
            logOddity(tr("Got an invalid value for the selection alignment. This shouldn't happen..."), Q_FUNC_INFO);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const arma::vec t = asVec(channel->extractTime(selections.at(i)));
            double reference = 0.0;
            // A selection without samples has no reference sample: its trace stays empty.
            if (!referenceTime(t, alignment, &reference))
                addTrace(i, arma::vec(), arma::vec());
            else
                addTrace(i, t - reference, asVec(channel->extractData(selections.at(i))));
        }
    }

    if (showMean) {
        if (mode == ByBeamSeconds) {
            try {
                const auto [x, y] =
                    OstrelHelpers::compileDownhole(group, channel, kDownholeLimit, beamSeconds);
                QCPGraph* avg = m_plot->addGraph();
                avg->setName(QStringLiteral("Avg"));
                avg->setPen(QPen(QBrush(Qt::black), 3, Qt::SolidLine));
                setGraphData(avg, x, y, false);
                if (showMeanStats) {
                    if (y.is_empty())
                        throw std::runtime_error("mean(): object has no elements");
                    const double m = arma::mean(y);
                    const double s = y.n_elem > 1 ? arma::stddev(y) : std::nan("");
                    const double u = 2.0 * s / std::sqrt(double(y.n_elem));
                    auto* band = new QCPItemRect(m_plot);
                    band->topLeft->setCoords(beamSeconds->dataMin(), m + u);
                    band->bottomRight->setCoords(beamSeconds->dataMax(), m - u);
                    band->setPen(QPen(QBrush(QColor(255, 0, 0, 255)), 1, Qt::SolidLine));
                    band->setBrush(QBrush(QColor(255, 0, 0, 50)));
                    addLabel(m_plot, Result(m, u).tidyResultString(Result::Basic), 0.99, Qt::AlignRight);
                }
            } catch (const std::exception& e) {
                qDebug().noquote() << e.what();
            }
        } else {
            try {
                std::vector<arma::vec> keys;
                std::vector<arma::vec> values;
                for (const auto& selection : selections) {
                    const arma::vec t = asVec(channel->extractTime(selection));
                    double reference = 0.0;
                    if (!referenceTime(t, alignment, &reference)) {
                        keys.emplace_back();
                        values.emplace_back();
                        continue;
                    }
                    keys.push_back(t - reference);
                    values.push_back(asVec(channel->extractData(selection)));
                }
                const layerplot::Average average = layerplot::averageOfTraces(keys, values);
                QCPGraph* avg = m_plot->addGraph();
                avg->setName(QStringLiteral("Avg"));
                avg->setPen(QPen(QBrush(Qt::black), 3, Qt::SolidLine));
                setGraphData(avg, average.grid, average.mean, false);
            } catch (const std::exception& e) {
                qDebug() << "An error was caught in adding DH average...";
                std::cerr << e.what() << '\n';
            }
        }
    }

    if (showStats && beamSeconds) {
        GroupStatsStruct stats;
        {
            std::lock_guard<std::mutex> lock(Session().statsMutex());
            stats = Session().results()->groupStats(group, channel, ResultsManager::None, ResultsManager::Mean,
                                                    ResultsManager::TwoSDabsolute, true);
        }
        const double lo = beamSeconds->dataMin();
        const double hi = beamSeconds->dataMax();
        const auto line = [&](double y, Qt::PenStyle style) {
            auto* item = new QCPItemStraightLine(m_plot);
            item->point1->setCoords(lo, y);
            item->point2->setCoords(hi, y);
            item->setPen(QPen(QBrush(Qt::red), 3, style));
        };
        line(stats.mean, Qt::SolidLine);
        line(stats.mean + stats.uncertainty, Qt::DashLine);
        line(stats.mean - stats.uncertainty, Qt::DashLine);
        addLabel(m_plot, QStringLiteral("%1 ± %2").arg(stats.tidyMean, stats.tidyUncert), 0.01, Qt::AlignLeft);
    }

    m_plot->yAxis->setLabel(channel->name());
    m_plot->xAxis->setLabel(mode == ByBeamSeconds ? tr("Beam seconds") : tr("Elapsed selection time (s)"));
    m_plot->rescaleAxes(false);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void LayerplotWidget::setNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

QSharedPointer<TimeSeriesData>
LayerplotWidget::beamSecondsForDrawing(const QString& method, const QString& channelName, double parameter)
{
    DataManager* data = Session().data();
    const QString name = QStringLiteral("BeamSeconds");
    if (data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
        return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    const QString jump = QStringLiteral("Jump threshold");
    const QString cutoff = QStringLiteral("Cutoff threshold");
    const auto link = [](const QString& m) {
        return QStringLiteral("<a href=\"%1\">%1</a>").arg(m.toHtmlEscaped());
    };
    try {
        if (method.contains(QLatin1String("Jump")) || method.contains(QLatin1String("Cutoff"))) {
            if (channelName.isEmpty()) {
                setNotice(tr("The \"%1\" method needs a beam seconds channel: choose one above.")
                              .arg(method.toHtmlEscaped()));
                return {};
            }
            const auto index = data->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
            if (method == jump)
                return DataReductionScheme::beamSecondsFromJump(index, parameter);
            if (method == cutoff)
                return DataReductionScheme::beamSecondsFromCutoff(index, parameter);
        }
        // Without a laser log every point would get 0 beam seconds and all traces would lie on 0.
        data->lockImportedLaserLogsList();
        const bool haveLog = !data->laserLogSamples().isEmpty();
        data->unlockImportedLaserLogsList();
        if (!haveLog) {
            setNotice(tr("The \"Laser log\" method needs a laser log, and the session has none. Import a "
                         "laser log, or align the traces by %1 or %2 of a beam seconds channel.")
                          .arg(link(jump), link(cutoff)));
            return {};
        }
        return DataReductionScheme::beamSecondsFromLaserLog(0.0);
    } catch (const std::exception& e) {
        // No index time, a beam-seconds channel that is gone, …: nothing to align on.
        setNotice(tr("No beam seconds could be made by the \"%1\" method: %2")
                      .arg(method.toHtmlEscaped(), QString::fromUtf8(e.what()).toHtmlEscaped()));
        return {};
    }
}

void LayerplotWidget::closeEvent(QCloseEvent* event)
{
    QSettings settings;
    uitool::storeGeometry(this, kGeometry);
    settings.setValue(kGroup, m_groupComboBox->currentText());
    settings.setValue(kChannel, m_channelComboBox->channelsString());
    settings.setValue(kAlignmentMode, uitool::enumKey<Mode>(m_tabWidget->currentIndex()));
    settings.setValue(kSelAlignment, uitool::enumKey<SelectionAlignment>(m_selAlignmentComboBox->currentIndex()));
    settings.setValue(kBsMethod, m_bsMethodComboBox->currentText());
    settings.setValue(kBsChannel, m_beamSecondsChannelComboBox->channelsString());
    settings.setValue(kBsParam, m_beamSecondsParamLineEdit->text());
    settings.setValue(kShowStats, m_statsCheckBox->isChecked());
    settings.setValue(kShowDH, m_meanCheckBox->isChecked());
    settings.setValue(kShowDHStats, m_meanStatsCheckBox->isChecked());
    QWidget::closeEvent(event);
}
