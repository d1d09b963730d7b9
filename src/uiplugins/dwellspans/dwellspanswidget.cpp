#include "dwellspanswidget.h"

#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const char* const kDwellProperty = "Dwell Time (ms)";

DwellspansWidget::ValueQuestion& valueQuestion()
{
    static DwellspansWidget::ValueQuestion question = [](QWidget* parent, double* value) {
        bool ok = false;
        const double v = QInputDialog::getDouble(parent, DwellspansWidget::tr("Dwell times"),
                                                 DwellspansWidget::tr("Dwell time (ms)"), 10, 0, INT_MAX, 1, &ok);
        if (ok)
            *value = v;
        return ok;
    };
    return question;
}

// The channel of the name among all types, or null (with no exception) when it is gone.
QSharedPointer<TimeSeriesData> channelOf(const QString& name)
{
    try {
        return Session().data()->timeSeries(name);
    } catch (const std::exception&) {
        return QSharedPointer<TimeSeriesData>();
    }
}

// A typed dwell time: a number not below 0; anything else counts as 0.
double typedValue(const QString& text, bool* valid)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    *valid = ok && std::isfinite(v) && v >= 0;
    return *valid ? v : 0.0;
}

} // namespace

void DwellspansWidget::setValueQuestion(ValueQuestion question)
{
    valueQuestion() = std::move(question);
}

DwellspansWidget* DwellspansWidget::open()
{
    int points = 0;
    try {
        points = int(Session().data()->indexTime()->n_elem);
    } catch (const std::exception&) {
        points = 0;
    }
    if (points == 0 || Session().data()->timeSeriesList(TimeSeriesData::tsInput).isEmpty()) {
        frontdialogs::information(nullptr, tr("Set Dwell Times"),
                                 tr("There is no imported data yet, so there are no dwell times to set. "
                                    "Import data first."));
        return nullptr;
    }
    auto* window = new DwellspansWidget(nullptr);
    // A window of the session's data, not of the program: it closes with the last main window instead
    // of keeping the program alive.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    uitool::showToolWindow(window);
    return window;
}

DwellspansWidget::DwellspansWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DwellspansWidget"));
    setWindowTitle(tr("Set Dwell Times"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(325, 699);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_totalLabel = new QLabel(tr("Total cycle time (ms):"));
    m_totalLabel->setObjectName(QStringLiteral("totalLabel"));
    m_sumLabel = new QLabel(tr("Dwell time sum (ms):"));
    m_sumLabel->setObjectName(QStringLiteral("sumLabel"));
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_guessButton = new QPushButton(tr("Guess selected"));
    m_guessButton->setObjectName(QStringLiteral("guessButton"));
    m_setButton = new QPushButton(tr("Set selected"));
    m_setButton->setObjectName(QStringLiteral("setButton"));
    buttons->addWidget(m_guessButton);
    buttons->addWidget(m_setButton);
    m_table = new QTableWidget;
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_totalLabel);
    layout->addWidget(m_sumLabel);
    layout->addLayout(buttons);
    layout->addWidget(m_table);
    layout->addWidget(m_buttonBox);

    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr("Channel"), tr("Dwell Time")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (const auto& channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
        if (channel && channel->name() != QLatin1String("TotalBeam"))
            m_channelNames << channel->name();
    m_table->setRowCount(m_channelNames.size());
    for (int r = 0; r < m_channelNames.size(); ++r) {
        const QString& name = m_channelNames.at(r);
        const QSharedPointer<TimeSeriesData> channel = channelOf(name);
        bool ok = false;
        const double dwell = channel ? channel->property(kDwellProperty).toDouble(&ok) : 0.0;
        m_dwellByChannel.insert(name, ok && std::isfinite(dwell) ? dwell : 0.0);
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_table->setItem(r, 0, nameItem);
        m_table->setItem(r, 1, new QTableWidgetItem);
    }
    refreshLabels();
    refreshTable();

    connect(m_guessButton, &QPushButton::clicked, this, &DwellspansWidget::guessSelected);
    connect(m_setButton, &QPushButton::clicked, this, &DwellspansWidget::setSelected);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, [this]() {
        apply();
        close();
    });
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DwellspansWidget::rebuildSelection);
    connect(m_table, &QTableWidget::itemChanged, this, &DwellspansWidget::cellChanged);
}

void DwellspansWidget::refreshLabels()
{
    QSharedPointer<OstrelArray> t;
    try {
        t = Session().data()->indexTime();
    } catch (const std::exception&) {
        return;
    }
    if (!t || t->n_elem < 3)
        return;
    const OstrelArray steps = arma::diff(*t);
    const double cycle = arma::median(steps);
    double sum = 0;
    for (double v : qAsConst(m_dwellByChannel))
        sum += v;
    m_totalLabel->setText(tr("Total cycle time (ms): <b>%1</b>").arg(cycle * 1000));
    if (sum > cycle * 1000)
        m_sumLabel->setText(tr("Dwell times sum (ms): <b><font color=\"red\">%1</font></b>").arg(sum));
    else
        m_sumLabel->setText(tr("Dwell times sum (ms): <b>%1</b>").arg(sum));
}

void DwellspansWidget::refreshTable()
{
    for (int r = 0; r < m_channelNames.size(); ++r)
        if (QTableWidgetItem* item = m_table->item(r, 1))
            item->setText(QString::number(m_dwellByChannel.value(m_channelNames.at(r))));
}

void DwellspansWidget::rebuildSelection()
{
    m_selectedChannels.clear();
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows(0))
        m_selectedChannels << index.data().toString();
}

void DwellspansWidget::cellChanged(QTableWidgetItem* item)
{
    if (!item || item->column() != 1)
        return;
    const QTableWidgetItem* nameItem = m_table->item(item->row(), 0);
    if (!nameItem)
        return;
    bool valid = false;
    m_dwellByChannel[nameItem->text()] = typedValue(item->text(), &valid);
    item->setToolTip(valid ? QString() : tr("Not a dwell time: a number of milliseconds not below 0 is needed; 0 is used."));
    refreshLabels();
}

bool DwellspansWidget::guessDwellTime(const QVector<double>& readings, double* guess)
{
    double smallest = 0;
    bool found = false;
    for (int i = 0; i + 1 < readings.size(); ++i) {
        const double step = std::abs(readings[i + 1] - readings[i]);
        if (std::isfinite(step) && step > 0 && (!found || step < smallest)) {
            smallest = step;
            found = true;
        }
    }
    if (!found)
        return false;
    const double g = 1000.0 / smallest;
    *guess = std::isfinite(g) ? g : 10.0;
    return true;
}

void DwellspansWidget::guessSelected()
{
    QStringList refused;
    for (const QString& name : qAsConst(m_selectedChannels)) {
        const QSharedPointer<TimeSeriesData> channel = channelOf(name);
        const QSharedPointer<OstrelArray> data = channel ? channel->data() : QSharedPointer<OstrelArray>();
        QVector<double> readings;
        if (data)
            readings = QVector<double>(data->begin(), data->end());
        double guess = 0;
        if (guessDwellTime(readings, &guess))
            m_dwellByChannel[name] = guess;
        else
            refused << name;
    }
    refreshLabels();
    refreshTable();
    if (!refused.isEmpty())
        frontdialogs::warning(this, tr("Guess selected"),
                             tr("No dwell time could be guessed for %1: the readings never change from one cycle "
                                "to the next. Their values were left as they were.")
                                 .arg(refused.join(QStringLiteral(", "))));
}

void DwellspansWidget::setSelected()
{
    double value = 10;
    if (!valueQuestion()(this, &value))
        return;
    for (const QString& name : qAsConst(m_selectedChannels))
        m_dwellByChannel[name] = value;
    refreshLabels();
    refreshTable();
}

void DwellspansWidget::apply()
{
    QStringList missing;
    for (auto it = m_dwellByChannel.cbegin(); it != m_dwellByChannel.cend(); ++it) {
        const QSharedPointer<TimeSeriesData> channel = channelOf(it.key());
        if (!channel) {
            missing << it.key();
            continue;
        }
        // A change goes through the channel's setter, which tells the session (it is then saved, or
        // asked about before it is discarded). A value that stays is no change, nor is 0, the window's
        // "none", for a channel that had none: that is written as it was shown, without a change.
        bool had = false;
        const double before = channel->property(kDwellProperty).toDouble(&had);
        if (had ? before != it.value() : it.value() != 0.0)
            channel->setDwellTimeInMSecs(it.value());
        else if (!had)
            channel->setProperty(kDwellProperty, it.value());
    }
    if (!missing.isEmpty())
        frontdialogs::warning(this, tr("Set Dwell Times"),
                             tr("These channels no longer exist and were not changed: %1")
                                 .arg(missing.join(QStringLiteral(", "))));
}
