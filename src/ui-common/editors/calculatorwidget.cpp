/*
 * Builds the calculator's window and joins its buttons to a table model that holds the rows.
 * Buttons and cell edits change the model, whose signals are passed on as configChanged.
 * Calculating runs a copy of the rows against the session's data and writes the results back to
 * the model. Saving and loading pass the rows through the same map that config() and loadConfig()
 * use, as JSON, and keep a list of recent paths in the settings, from which the load button's menu
 * is rebuilt.
 */
#include "editors/calculatorwidget.h"
#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "delegates/itemdelegates.h"
#include "editors/calculatormodel.h"
#include "editors/channelcalculation.h"
#include "editors/editorlogging.h"
#include "log/log.h"
#include "python/ostrelpythoninterface.h"
#include "sessionmanager.h"
#include "writers/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMetaEnum>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives the toolbar buttons one look, with the text beside an icon chosen by code point; the
// parent owns the button.
QToolButton* toolButton(QWidget* parent, const char* objectName, const QString& text, int codePoint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(text);
    b->setIcon(CUI().icon(codePoint));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

} // namespace

CalculatorWidget::CalculatorWidget(QWidget* parent)
    : QWidget(parent), m_form(new Form)
{
    // Comes first, since the form's pointers are null until it has run and the connections below
    // use them.
    buildForm();
    connect(m_form->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form->calculateButton, &QPushButton::clicked, this, &CalculatorWidget::calculate);
    connect(m_form->saveButton, &QToolButton::clicked, this, &CalculatorWidget::saveCalculation);
    // clicked carries a bool, which does not fit the path parameter; the lambda calls with the
    // empty default, which asks the user for a file.
    connect(m_form->loadButton, &QToolButton::clicked, this, [this] { loadCalculation(); });

    m_model = new CalculatorModel(this);
    // The model must be set before the header is configured, since a resize mode for a single
    // column needs that column to exist. It also gives the view the selection model that
    // selectedRow() reads.
    m_form->tableView->setModel(m_model);
    // Column 2 is the model's Type column; the delegate offers the keys of the same enumeration
    // that the model uses for its text.
    m_form->tableView->setItemDelegateForColumn(
        2, new EnumDelegate(QMetaEnum::fromType<OstrelPythonInterface::TimeSeriesDataType>(), this));
    m_form->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names and types are read whole; the expression takes the rest of the width.
    m_form->tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_form->tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_form->tableView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_form->tableView->verticalHeader()->setVisible(true);

    connect(m_form->addButton, &QToolButton::clicked, this, [this] {
        const int row = selectedRow();
        // A new row goes below the selected one, or to the end without a selection: with row 1
        // selected it is inserted at 2.
        const int at = row < 0 ? m_model->rowCount() : row + 1;
        m_model->insertCalculation(at);
        selectRow(at);
    });
    connect(m_form->removeButton, &QToolButton::clicked, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            m_model->removeCalculation(row);
    });
    connect(m_form->upButton, &QToolButton::clicked, this, [this] {
        const int row = selectedRow();
        // moveRows() takes the final position, so up is row - 1 and down, below, is row + 1. The
        // selection is set again on the moved row, so repeated clicks carry the same row further.
        if (row > 0 && m_model->moveRows(QModelIndex(), row, 1, QModelIndex(), row - 1))
            selectRow(row - 1);
    });
    connect(m_form->downButton, &QToolButton::clicked, this, [this] {
        const int row = selectedRow();
        if (row >= 0 && row < m_model->rowCount() - 1 && m_model->moveRows(QModelIndex(), row, 1, QModelIndex(), row + 1))
            selectRow(row + 1);
    });

    // Without a path this only fills the menu from the stored list.
    updateRecentMenu();

    // A model reset is deliberately left unconnected: loadConfig() must stay silent, and
    // loadCalculation() emits configChanged itself. One cell edit arrives here twice, as the model
    // signals before and after storing the value, and an evaluation arrives once per row.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        qCDebug(lcEditors) << "Calc model data changed";
        emit configChanged();
    });
    // Added, removed and moved rows change the configuration as much as an edited cell does.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CalculatorWidget::configChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CalculatorWidget::configChanged);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &CalculatorWidget::configChanged);
}

CalculatorWidget::~CalculatorWidget()
{
    // Frees only the struct of pointers; the widgets and layouts in it belong to this widget
    // through Qt's parents.
    delete m_form;
}

void CalculatorWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CalculatorWidget"));
    resize(698, 561);
    setWindowTitle(tr("Calculator"));
    Form& f = *m_form;
    f.verticalLayout = new QVBoxLayout(this);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    // Made without a parent; addLayout() below hands it to the vertical layout.
    f.horizontalLayout = new QHBoxLayout;
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.addButton = toolButton(this, "addButton", tr("Add"), 0xF067);
    f.removeButton = toolButton(this, "removeButton", tr("Remove"), 0xF068);
    f.upButton = toolButton(this, "upButton", tr("Up"), 0xF062);
    f.downButton = toolButton(this, "downButton", tr("Down"), 0xF063);
    f.saveButton = toolButton(this, "saveButton", tr("Save"), 0xF0C7);
    f.loadButton = toolButton(this, "loadButton", tr("Load"), 0xF07C);
    // The button keeps its own click, which opens the file dialog, while its arrow opens the menu
    // of recent files.
    f.loadButton->setPopupMode(QToolButton::MenuButtonPopup);
    f.horizontalLayout->addWidget(f.addButton);
    f.horizontalLayout->addWidget(f.removeButton);
    f.horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    f.horizontalLayout->addWidget(f.upButton);
    f.horizontalLayout->addWidget(f.downButton);
    // The expanding spacer pushes Save and Load to the right edge.
    f.horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.horizontalLayout->addWidget(f.saveButton);
    f.horizontalLayout->addWidget(f.loadButton);
    f.verticalLayout->addLayout(f.horizontalLayout);

    f.tableView = new QTableView(this);
    f.tableView->setObjectName(QStringLiteral("tableView"));
    f.verticalLayout->addWidget(f.tableView);

    f.horizontalLayout_2 = new QHBoxLayout;
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Starts from the present margins, so that only the top one changes.
    QMargins margins = f.horizontalLayout_2->contentsMargins();
    margins.setTop(10);
    f.horizontalLayout_2->setContentsMargins(margins);
    f.horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.closeButton = new QPushButton(tr("Close"), this);
    f.closeButton->setObjectName(QStringLiteral("closeButton"));
    f.calculateButton = new QPushButton(tr("Calculate!"), this);
    f.calculateButton->setObjectName(QStringLiteral("calculateButton"));
    f.horizontalLayout_2->addWidget(f.closeButton);
    f.horizontalLayout_2->addWidget(f.calculateButton);
    f.verticalLayout->addLayout(f.horizontalLayout_2);
}

int CalculatorWidget::selectedRow() const
{
    // selectedRows() lists rows selected in full, which selecting by rows ensures. With several
    // selected, the first one reported counts, which need not be the topmost.
    const QModelIndexList rows = m_form->tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CalculatorWidget::selectRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_form->tableView->selectRow(row);
}

void CalculatorWidget::setEmbedded(bool embedded)
{
    // Close and Calculate belong to the window of its own; editing, saving and loading stay
    // available when embedded.
    m_form->closeButton->setVisible(!embedded);
    m_form->calculateButton->setVisible(!embedded);
}

QVariantMap CalculatorWidget::config() const
{
    // The map holds name, expression and type only, so results of an evaluation are not part of
    // it.
    return calculations::toMap(m_model->calculationList());
}

void CalculatorWidget::loadConfig(const QVariantMap& map)
{
    // A map without a list of calculations empties the table.
    m_model->setCalculations(calculations::fromMap(map));
}

void CalculatorWidget::calculate()
{
    qCDebug(lcEditors) << "Calculating" << m_model->rowCount() << "channels";
    // The evaluation fills in a copy, and the model takes only states and messages from it, so the
    // change goes through the model's signals. Rows run in order and each success registers its
    // channel, so a later expression can use an earlier row's name. The returned summary is not
    // needed, as each row carries its own message.
    QList<Calculation> rows = m_model->calculationList();
    runChannelCalculations(Session().data(), rows);
    m_model->applyEvaluation(rows);
}

void CalculatorWidget::loadCalculation(const QString& path)
{
    // A path, as the recent menu gives, skips the dialog; cancelling the dialog changes nothing.
    QString fileName = path;
    if (fileName.isEmpty()) {
        const QString start = QSettings().value(QStringLiteral("Calculator/LastOpenPath"), QDir::homePath()).toString();
        fileName = frontdialogs::getOpenFileName(this, QStringLiteral("Open calculation"), start,
                                                QStringLiteral("Calculation (*.json)"));
        if (fileName.isEmpty())
            return;
    }
    const QString failure = QStringLiteral("Could not read calculation from file %1").arg(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        OvLog().error(failure, QDateTime::currentDateTime());
        return;
    }
    // Parsed before the table changes: a file that is no calculation leaves the rows as they were.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // A document that is no object gives an empty map here, which the test below then refuses.
    const QVariantMap map = document.object().toVariantMap();
    // Checked here because fromMap() would turn a missing list into no rows and so empty the
    // table. {} is refused, while {"calculations": []} is accepted and does empty it.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        map.value(QStringLiteral("calculations")).userType() != QMetaType::QVariantList) {
        OvLog().error(failure, QDateTime::currentDateTime());
        return;
    }
    m_model->setCalculations(calculations::fromMap(map));
    updateRecentMenu(fileName);
    // Setting the rows resets the model, which is not connected to this signal, so it is emitted
    // by hand.
    emit configChanged();
}

void CalculatorWidget::saveCalculation()
{
    const QString start = QSettings().value(QStringLiteral("Calculator/LastSavePath"), QDir::homePath()).toString();
    const QString fileName = frontdialogs::getSaveFileName(this, QStringLiteral("Save calculation"), start,
                                                          QStringLiteral("Calculations (*.json)"));
    if (fileName.isEmpty())
        return;
    saveCalculationTo(fileName);
}

bool CalculatorWidget::saveCalculationTo(const QString& path)
{
    const QJsonDocument document(QJsonObject::fromVariantMap(config()));
    SafeSaveFile file(path);
    // The chain stops at the first failure, so commit() is reached only after a write that
    // reported no error (a negative count).
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(document.toJson(QJsonDocument::Indented)) >= 0 &&
                       file.commit();
    // Kept only after a successful save; the next save dialog starts from this path.
    if (saved)
        QSettings().setValue(QStringLiteral("Calculator/LastSavePath"), path);
    else
        OvLog().error(QStringLiteral("Unable to save calculations to file %1").arg(path), QDateTime::currentDateTime());
    updateRecentMenu(path);
    return saved;
}

void CalculatorWidget::updateRecentMenu(const QString& path)
{
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("Calculator/RecentPaths")).toStringList();
    if (!path.isEmpty()) {
        // Most recently used first, each path once.
        recent.removeAll(path);
        // With A, B, C stored, using B gives B, A, C.
        recent.prepend(path);
        settings.setValue(QStringLiteral("Calculator/RecentPaths"), recent);
    }
    // The menu is made once, as the button's child, and emptied on later calls, so entries do not
    // pile up.
    QMenu* menu = m_form->loadButton->menu();
    if (!menu) {
        menu = new QMenu(m_form->loadButton);
        m_form->loadButton->setMenu(menu);
    } else {
        menu->clear();
    }
    for (const QString& entry : qAsConst(recent)) {
        // The entry shows the file name alone; the full path is kept as the action's data.
        QAction* action = menu->addAction(QFileInfo(entry).fileName());
        action->setData(entry);
        // The path is captured by value, since the loop's variable is gone when the entry is
        // chosen.
        connect(action, &QAction::triggered, this, [this, entry] { loadCalculation(entry); });
    }
}
