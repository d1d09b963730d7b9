#include "reelenswidget.h"

#include "commonui/frontdialogs.h"
#include "reelenssets.h"
#include "reelenssetupdialog.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"
#include "writers/delimiteddatawriter.h"
#include "writers/exceldatawriter.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace reelens;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double numberOf(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QString lastSavePath()
{
    return QSettings().value(kLastSavePathKey, QDir::homePath()).toString();
}

// The channel of every element of one drawing or export, looked up once: the same element and mass
// give the same channel for every selection.
class ChannelLookup
{
public:
    QSharedPointer<TimeSeriesData> find(const QString& element, int mass)
    {
        const QString key = element + QLatin1Char('\n') + QString::number(mass);
        auto it = m_found.constFind(key);
        if (it == m_found.constEnd()) {
            QSharedPointer<TimeSeriesData> channel;
            QString error;
            try {
                channel = findElementChannel(element, mass);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            it = m_found.insert(key, {channel, error});
        }
        if (!it->first)
            throw std::runtime_error(it->second.toStdString());
        return it->first;
    }

private:
    QHash<QString, QPair<QSharedPointer<TimeSeriesData>, QString>> m_found;
};

} // namespace

ReelensWidget::ReelensWidget() : QWidget(nullptr)
{
    uitool::makeToolWindow(this, tr("Reelens"), false);
    setObjectName(QStringLiteral("ReelensWidget"));

    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout();
    layout->addLayout(controls);

    m_elementListChooser = new QComboBox(this);
    m_elementListChooser->setObjectName(QStringLiteral("elementListChooser"));
    m_normSetChooser = new QComboBox(this);
    m_normSetChooser->setObjectName(QStringLiteral("normSetChooser"));
    m_elementSetupButton = new QToolButton(this);
    m_elementSetupButton->setObjectName(QStringLiteral("elementSetupButton"));
    m_normSetupButton = new QToolButton(this);
    m_normSetupButton->setObjectName(QStringLiteral("normSetupButton"));
    m_autoRescaleButton = new QToolButton(this);
    m_autoRescaleButton->setObjectName(QStringLiteral("autoRescaleButton"));
    controls->addWidget(new QLabel(tr("Elements"), this));
    controls->addWidget(m_elementListChooser);
    controls->addWidget(m_elementSetupButton);
    controls->addSpacing(20);
    controls->addWidget(new QLabel(tr("Normalisation"), this));
    controls->addWidget(m_normSetChooser);
    controls->addWidget(m_normSetupButton);
    controls->addSpacing(20);
    controls->addWidget(m_autoRescaleButton);
    controls->addStretch();
    controls->addStretch();

    m_autoRescaleButton->setIcon(CUI().icon(0xF0B2, {}));
    m_autoRescaleButton->setCheckable(true);
    m_autoRescaleButton->setChecked(true);
    m_autoRescaleButton->setToolTip(tr("Automatically rescale Y axis when plotting "));
    m_elementSetupButton->setIcon(CUI().icon(0xF0AD, {}));
    m_normSetupButton->setIcon(CUI().icon(0xF0AD, {}));

    connect(m_elementSetupButton, &QToolButton::clicked, this, [this]() { setupElementLists(); });
    connect(m_normSetupButton, &QToolButton::clicked, this, [this]() { setupNormSets(); });
    connect(m_autoRescaleButton, &QToolButton::clicked, this, [this]() { updatePlot(true); });
    connect(m_elementListChooser, QOverload<int>::of(&QComboBox::activated), this, [this]() { updatePlot(true); });
    connect(m_normSetChooser, QOverload<int>::of(&QComboBox::activated), this, [this]() { updatePlot(true); });

    refreshElementListChooser();
    refreshNormSetChooser();

    auto* save = new QToolButton(this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setText(tr("Save"));
    save->setIcon(CUI().icon(0xF0C7, {}));
    save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    save->setPopupMode(QToolButton::InstantPopup);
    auto* saveMenu = new QMenu(this);
    connect(saveMenu->addAction(tr("Figure")), &QAction::triggered, this, [this]() { saveFigure(); });
    connect(saveMenu->addAction(tr("Data")), &QAction::triggered, this, [this]() { saveData(); });
    save->setMenu(saveMenu);
    controls->addWidget(save);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    layout->addWidget(m_notice);

    m_plot = new OstrelCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("plot"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The window never squeezes the diagram below a readable size.
    m_plot->setMinimumSize(360, 240);
    buildPlot();
    layout->addWidget(m_plot);

    auto* commentRow = new QHBoxLayout();
    commentRow->addWidget(new QLabel(tr("Comment"), this));
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    commentRow->addWidget(m_commentEdit);
    layout->addLayout(commentRow);
    connect(m_commentEdit, &QLineEdit::textEdited, this, [](const QString& text) {
        if (const auto active = Session().data()->activeSelection())
            active->setComment(text);
    });

    // The data manager of the session current now, and of every later one: a reset replaces it.
    m_follower = new uitool::SessionFollower(
        this, [this](DataManager* data) { connectToData(data); }, [this]() { forgetSession(); });

    setContextMenuPolicy(Qt::CustomContextMenu);
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(m_plot, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(m_plot, &QWidget::customContextMenuRequested, this, [this](QPoint pos) { showPlotMenu(m_plot, pos); });
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint pos) { showPlotMenu(this, pos); });
    connect(m_plot, &OstrelCustomPlot::closestPlottable, this, [this](int index) { pickPlottable(index); });

    QSettings settings;
    const QString lastElements = settings.value(kLastElementsKey).toString();
    if (!lastElements.isEmpty() && m_elementListChooser->findText(lastElements, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        m_elementListChooser->setCurrentText(lastElements);
    const QString lastNorm = settings.value(kLastNormKey).toString();
    if (!lastNorm.isEmpty() && m_normSetChooser->findText(lastNorm, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        m_normSetChooser->setCurrentText(lastNorm);
    uitool::restoreGeometry(this, kGeometryKey);

    updatePlot(true);
}

ReelensWidget::~ReelensWidget()
{
    QSettings settings;
    settings.setValue(kLastElementsKey, m_elementListChooser->currentText());
    settings.setValue(kLastNormKey, m_normSetChooser->currentText());
    uitool::storeGeometry(this, kGeometryKey);
}

void ReelensWidget::buildPlot()
{
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    m_plot->xAxis->setTicker(ticker);
    OstrelCustomPlot::setLogScale(m_plot->yAxis, true);
    m_plot->xAxis2->setVisible(true);
    m_plot->xAxis2->setTicks(false);
    m_plot->xAxis2->setTickLabels(false);
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setTicks(false);
    m_plot->yAxis2->setTickLabels(false);
    const QColor text = palette().color(QPalette::Text);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    m_plot->setBackground(QBrush(CUI().tabBackgroundColor(palette())));
    m_plot->axisRect()->setBackground(QBrush(Qt::white));
    m_plot->legend->setVisible(false);
}

void ReelensWidget::connectToData(DataManager* data)
{
    connect(data, &DataManager::activeSelectionChanged, this, [this]() {
        updatePlot(false);
        if (const auto active = Session().data()->activeSelection())
            m_commentEdit->setText(active->comment());
    });
    connect(data, &DataManager::activeSelectionGroupChanged, this, [this]() { updatePlot(true); });
    connect(data, &DataManager::selectionChanged, this, [this]() { updatePlot(false); });
    connect(data, &DataManager::selectionGroupsChanged, this, [this]() { updatePlot(true); });
    // After a reset the window draws the new session at once (the constructor draws the first).
    if (m_follower)
        updatePlot(true);
}

void ReelensWidget::forgetSession()
{
    // Neither a graph nor a later export may go on using selections of the old session.
    m_graphs.clear();
    m_plot->clearGraphs();
    m_currentGroup.clear();
    m_activeSelection.clear();
    m_pickedSelection.clear();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QMap<QString, QVariantMap> ReelensWidget::currentElements() const
{
    QMap<QString, QVariantMap> elements;
    const QVariantList list = storedElementLists().value(m_elementListChooser->currentText()).toList();
    for (const QVariant& v : list) {
        const QVariantMap entry = v.toMap();
        elements.insert(entry.value(QStringLiteral("Element")).toString(), entry);
    }
    return elements;
}

QMap<QString, double> ReelensWidget::currentNormSet() const
{
    QMap<QString, double> set;
    const QVariantMap stored = storedNormSets().value(m_normSetChooser->currentText()).toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        set.insert(it.key(), numberOf(it.value()));
    return set;
}

namespace {

void refillChooser(QComboBox* chooser, const QVariantMap& collection)
{
    const QString current = chooser->currentText();
    chooser->clear();
    chooser->addItems(collection.keys());
    const int index = chooser->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        chooser->setCurrentIndex(index);
}

} // namespace

void ReelensWidget::refreshElementListChooser()
{
    refillChooser(m_elementListChooser, storedElementLists());
}

void ReelensWidget::refreshNormSetChooser()
{
    refillChooser(m_normSetChooser, storedNormSets());
}

void ReelensWidget::updatePlot(bool rebuild)
{
    DataManager* data = Session().data();
    if (!data)
        return;
    const QSharedPointer<SelectionGroup> group = data->activeSelectionGroup();
    const QSharedPointer<Selection> active = data->activeSelection();
    // The diagram keeps what it showed; the notice says why nothing new is drawn.
    if (!group) {
        setNotice({tr("No selection group is active: choose the group whose selections the diagram shows.")});
        return;
    }
    if (group->count() == 0) {
        setNotice({tr("The group \"%1\" has no selections to draw.").arg(group->name())});
        return;
    }
    const bool groupChanged = group != m_currentGroup;
    const QSharedPointer<Selection> previous = m_activeSelection;
    m_currentGroup = group;
    m_activeSelection = active;

    const QMap<QString, QVariantMap> elements = currentElements();
    const QMap<QString, double> norms = currentNormSet();
    const QList<QSharedPointer<Selection>> selections = group->selections();
    QCPColorGradient gradient = gradientpresets::gradient(gradientpresets::gpViridis);
    const QCPRange colourRange(0, selections.size());
    const auto colourFor = [&](int k) { return QColor(gradient.color(k, colourRange, false)); };

    ChannelLookup channels;
    ResultsManager* results = Session().results();
    QStringList problems;
    const auto draw = [&](const QSharedPointer<Selection>& selection, const QColor& colour, double width) {
        arma::vec x(elements.size());
        arma::vec y(elements.size());
        x.fill(kNaN);
        y.fill(kNaN);
        arma::uword i = 0;
        for (auto it = elements.cbegin(); it != elements.cend(); ++it, ++i) {
            const QVariantMap& entry = it.value();
            x[i] = numberOf(entry.value(QStringLiteral("X")));
            try {
                const auto channel = channels.find(entry.value(QStringLiteral("Element")).toString(),
                                                   entry.value(QStringLiteral("PrefMass")).toInt());
                const double value = results->result(selection, channel).value() / norms.value(it.key(), 0.0);
                // A log axis shows positive finite values only; anything else is left out as a gap.
                if (std::isfinite(value) && value > 0.0)
                    y[i] = value;
            } catch (const std::exception& e) {
                const QString text = QString::fromUtf8(e.what());
                if (!problems.contains(text))
                    problems.append(text);
            }
        }
        QCPGraph* graph = m_plot->addGraph();
        graph->setProperty("OstrelSelection", QVariant::fromValue(selection));
        graph->setPen(QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
        setGraphData(graph, x, y, false);
        m_graphs.insert(selection, graph);
    };

    if (active != previous && previous) {
        if (QCPGraph* graph = m_graphs.value(previous)) {
            QPen pen = graph->pen();
            pen.setWidthF(1);
            pen.setColor(colourFor(selections.indexOf(previous)));
            graph->setPen(pen);
        }
    }
    if (rebuild || groupChanged) {
        m_graphs.clear();
        m_plot->clearGraphs();
        if (m_showGroup) {
            int k = 0;
            for (const auto& selection : selections) {
                if (selection == active)
                    continue;
                draw(selection, colourFor(k), 1);
                ++k;
            }
        }
    }
    if (active) {
        if (QCPGraph* graph = m_graphs.value(active))
            m_plot->removeGraph(graph);
        draw(active, Qt::black, 3);
    }

    auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (ticker) {
        ticker->clear();
        for (const QVariantMap& entry : elements)
            ticker->addTick(numberOf(entry.value(QStringLiteral("X"))), entry.value(QStringLiteral("Label")).toString());
    }
    m_plot->yAxis->setLabel(tr("Element / %1").arg(m_normSetChooser->currentText()));
    m_plot->xAxis->rescale(false);
    m_plot->xAxis->scaleRange(1.05);
    if (m_autoRescaleButton->isChecked()) {
        m_plot->yAxis->rescale(false);
        m_plot->yAxis->scaleRange(1.25);
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);

    // What the list asks for that the session or the set cannot give, in the window.
    QStringList withoutChannel;
    QStringList withoutValue;
    for (auto it = elements.cbegin(); it != elements.cend(); ++it) {
        try {
            channels.find(it.value().value(QStringLiteral("Element")).toString(),
                          it.value().value(QStringLiteral("PrefMass")).toInt());
        } catch (const std::exception&) {
            withoutChannel << it.key();
        }
        const double norm = norms.value(it.key(), 0.0);
        if (!(std::isfinite(norm) && norm > 0.0))
            withoutValue << it.key();
    }
    QStringList notice;
    if (elements.isEmpty())
        notice << tr("The element list \"%1\" holds no elements.").arg(m_elementListChooser->currentText());
    if (!elements.isEmpty() && withoutChannel.size() == elements.size())
        notice << tr("No output channel carries an element of the list (%1): run a scheme that makes element "
                     "concentrations.")
                      .arg(withoutChannel.join(QStringLiteral(", ")));
    else if (!withoutChannel.isEmpty())
        notice << tr("No output channel for %1.").arg(withoutChannel.join(QStringLiteral(", ")));
    if (!withoutValue.isEmpty())
        notice << tr("The normalisation set \"%1\" has no positive value for %2.")
                      .arg(m_normSetChooser->currentText(), withoutValue.join(QStringLiteral(", ")));
    if (notice.isEmpty()) {
        bool anyPoint = false;
        for (QCPGraph* graph : qAsConst(m_graphs))
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd() && !anyPoint; ++it)
                anyPoint = std::isfinite(it->value);
        if (!anyPoint)
            notice << tr("No selection of the group \"%1\" has a positive result for these elements.")
                          .arg(group->name());
    }
    setNotice(notice);

    // One entry per drawing for all that could not be drawn (missing channels, failed results).
    if (!problems.isEmpty())
        OvLog().debugWithOrigin(tr("Reelens could not draw every point: %1").arg(problems.join(QStringLiteral("; "))),
                                QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
}

void ReelensWidget::setNotice(const QStringList& lines)
{
    m_notice->setText(lines.join(QLatin1Char('\n')));
    m_notice->setVisible(!lines.isEmpty());
}

void ReelensWidget::pickPlottable(int index)
{
    if (index < 0 || index >= m_plot->plottableCount())
        return;
    m_pickedSelection = m_plot->plottable(index)->property("OstrelSelection").value<QSharedPointer<Selection>>();
}

QMenu* ReelensWidget::buildPlotMenu()
{
    auto* menu = new QMenu(this);
    if (m_pickedSelection) {
        connect(menu->addAction(tr("Select %1").arg(m_pickedSelection->name())), &QAction::triggered, this,
                [this]() { selectPickedSelection(); });
    }
    QAction* show = menu->addAction(tr("Show group"));
    show->setCheckable(true);
    show->setChecked(m_showGroup);
    connect(show, &QAction::toggled, this, [this](bool checked) { setShowGroup(checked); });
    return menu;
}

void ReelensWidget::showPlotMenu(QWidget* origin, QPoint pos)
{
    std::unique_ptr<QMenu> menu(buildPlotMenu());
    menu->exec(origin->mapToGlobal(pos));
}

void ReelensWidget::selectPickedSelection()
{
    if (!m_pickedSelection)
        return;
    DataManager* data = Session().data();
    emit data->requestTimeRange(m_pickedSelection->startDateTime().addSecs(-10),
                                m_pickedSelection->endDateTime().addSecs(10), QSharedPointer<Selection>());
    data->setActiveSelection(m_pickedSelection);
}

void ReelensWidget::setShowGroup(bool show)
{
    m_showGroup = show;
    updatePlot(true);
}

void ReelensWidget::setupElementLists()
{
    ReelensSetupDialog dialog(ReelensSetupDialog::ElementLists, m_elementListChooser->currentText(), this);
    dialog.exec();
    refreshElementListChooser();
}

void ReelensWidget::setupNormSets()
{
    ReelensSetupDialog dialog(ReelensSetupDialog::NormSets, m_normSetChooser->currentText(), this);
    dialog.exec();
    refreshNormSetChooser();
}

bool ReelensWidget::exportFigure(const QString& fileName, QString* error)
{
    const bool written = m_plot->savePdf(fileName, 0, 0, QCP::epAllowCosmetic, QString(), QString());
    if (written && QFileInfo(fileName).isFile())
        return true;
    if (error)
        *error = tr("Could not write the figure to \"%1\".").arg(fileName);
    return false;
}

void ReelensWidget::saveFigure()
{
    const QString name = frontdialogs::getSaveFileName(this, tr("Save figure"), lastSavePath());
    if (name.isEmpty())
        return;
    QString error;
    if (!exportFigure(name, &error)) {
        frontdialogs::warning(this, tr("Save figure"), error);
        return;
    }
    QSettings().setValue(kLastSavePathKey, QFileInfo(name).filePath());
}

QList<QSharedPointer<Selection>> ReelensWidget::plottedSelections() const
{
    QList<QSharedPointer<Selection>> ordered;
    if (m_currentGroup)
        for (const auto& selection : m_currentGroup->selections())
            if (m_graphs.contains(selection))
                ordered.append(selection);
    for (auto it = m_graphs.cbegin(); it != m_graphs.cend(); ++it)
        if (!ordered.contains(it.key()))
            ordered.append(it.key());
    return ordered;
}

bool ReelensWidget::exportData(const QString& fileName, QString* error)
{
    std::unique_ptr<DataWriter> writer;
    if (fileName.endsWith(QLatin1String("csv")))
        writer = std::make_unique<DelimitedDataWriter>(QLatin1Char(','), fileName);
    else if (fileName.endsWith(QLatin1String("tsv")))
        writer = std::make_unique<DelimitedDataWriter>(QLatin1Char('\t'), fileName);
    else if (fileName.endsWith(QLatin1String("xlsx")))
        writer = std::make_unique<ExcelDataWriter>(fileName, QStringLiteral("Data"));
    else
        writer = std::make_unique<ExcelDataWriter>(fileName + QStringLiteral(".xlsx"), QStringLiteral("Data"));

    const QMap<QString, QVariantMap> elements = currentElements();
    const QMap<QString, double> norms = currentNormSet();
    const QList<QSharedPointer<Selection>> selections = plottedSelections();
    writer->setData(QStringLiteral("Element"), 0, 0);
    writer->setData(QStringLiteral("X"), 0, 1);
    int c = 2;
    for (const auto& selection : selections) {
        QString header = selection->name();
        if (header.isEmpty()) {
            const auto group = selection->group();
            header = QStringLiteral("%1 %2").arg(group ? group->name() : QString()).arg(c);
        }
        writer->setData(header, 0, c++);
    }
    ChannelLookup channels;
    ResultsManager* results = Session().results();
    int r = 1;
    for (auto it = elements.cbegin(); it != elements.cend(); ++it, ++r) {
        writer->setData(it.key(), r, 0);
        writer->setData(numberOf(it.value().value(QStringLiteral("X"))), r, 1);
        c = 2;
        for (const auto& selection : selections) {
            try {
                const auto channel = channels.find(it.value().value(QStringLiteral("Element")).toString(),
                                                   it.value().value(QStringLiteral("PrefMass")).toInt());
                const double value = results->result(selection, channel).value() / norms.value(it.key(), 0.0);
                // A missing or zero normalisation value or a result that is no number gives no
                // number: the cell stays empty, in text as in a workbook, never "inf" or "nan".
                if (std::isfinite(value))
                    writer->setData(value, r, c);
            } catch (const std::exception& e) {
                qDebug().noquote() << e.what();
            }
            ++c;
        }
    }
    try {
        writer->write();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    QSettings().setValue(kLastSavePathKey, QFileInfo(fileName).filePath());
    return true;
}

void ReelensWidget::saveData()
{
    const QString name = frontdialogs::getSaveFileName(this, tr("Save data"), lastSavePath());
    if (name.isEmpty())
        return;
    QString error;
    if (!exportData(name, &error))
        frontdialogs::warning(this, tr("Save data"), error);
}
