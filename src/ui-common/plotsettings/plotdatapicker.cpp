/*
 * Lets the user choose the X and Y values of a plot, each either picked from the data provider's
 * tree or calculated: X as evenly spaced numbers, Y as an expression of X. The constructor builds
 * the widgets, hands the provider's model to two column views and connects the edits, which write
 * into members and then call refreshOk() where they affect validity. The Ok button follows
 * validSelection(), which compares point counts without fetching data. accept() evaluates a
 * calculated Y and keeps the dialog open if that fails. After that selectedData() delivers both
 * columns, reusing the accepted Y where its length still fits.
 */
#include "plotsettings/plotdatapicker.h"
#include "plotsettings/plotsettingsprompts.h"

#include "datamanager/dataprovider.h"
#include "editors/channelcalculation.h"
#include "models/ostrelarraytablemodel.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QColumnView>
#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {

// Joins the levels of a node's path for the group box titles; selectedDataPaths() returns the
// levels as separate strings instead.
const QString pathSeparator = QStringLiteral(" \u00a4 ");

// A number in the C locale; anything else reads as 0.
double readNumber(const QString& text)
{
    // The C locale makes "2.5" read the same on every system. Empty or half-typed text gives 0, so
    // typing never raises an error.
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

} // namespace

// Holds the dialog's widgets, built in code. The pointers do not own anything: the widgets belong
// to their Qt parents and go with the dialog. As a nested type it finds the dialog's tr(), so the
// texts are translated in the dialog's context.
struct OstrelPlotDataPicker::Form
{
    QGroupBox* yGroupBox = nullptr;
    QRadioButton* yLeftRadioButton = nullptr;
    QRadioButton* yRightRadioButton = nullptr;
    QCheckBox* yCalcCheckBox = nullptr;
    // Page 0 holds the picked data, page 1 the calculated; the handlers of the check boxes switch
    // by these numbers, so the order of the addWidget() calls matters. The X stack is laid out
    // alike.
    QStackedWidget* yStackedWidget = nullptr;
    QColumnView* yColumnView = nullptr;
    QLineEdit* expLineEdit = nullptr;
    QLabel* expErrorLabel = nullptr;
    QGroupBox* xGroupBox = nullptr;
    QRadioButton* xBottomRadioButton = nullptr;
    QRadioButton* xTopRadioButton = nullptr;
    QCheckBox* xCalcCheckBox = nullptr;
    QStackedWidget* xStackedWidget = nullptr;
    QColumnView* xColumnView = nullptr;
    QLineEdit* calcMinLineEdit = nullptr;
    QLineEdit* calcMaxLineEdit = nullptr;
    QLineEdit* calcStepLineEdit = nullptr;
    QLineEdit* calcNumberLineEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    // The preview labels and models are not made in build() but by previewWidget(), and stay null
    // when the dialog has no provider.
    QLabel* xPreviewLabel = nullptr;
    QLabel* yPreviewLabel = nullptr;
    OstrelArrayTableModel* xPreviewModel = nullptr;
    OstrelArrayTableModel* yPreviewModel = nullptr;

    // One part's head row and its two pages (picked, calculated).
    static QHBoxLayout* headRow(QGroupBox* box, QRadioButton* first, QRadioButton* second, QCheckBox* calc)
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Axis"), box));
        row->addWidget(first);
        row->addWidget(second);
        row->addStretch();
        row->addWidget(calc);
        return row;
    }

    // Makes the widget that a column view shows beside the chosen node, and returns its label and
    // model through the two pointers. The widget has no parent yet; the column view takes it over
    // in setPreviewWidget(), and the label, table and model live and die with it.
    static QWidget* previewWidget(QLabel** label, OstrelArrayTableModel** model)
    {
        auto* preview = new QWidget;
        auto* layout = new QVBoxLayout(preview);
        *label = new QLabel(preview);
        (*label)->setWordWrap(true);
        auto* table = new QTableView(preview);
        *model = new OstrelArrayTableModel(preview);
        table->setModel(*model);
        layout->addWidget(*label);
        layout->addWidget(table);
        return preview;
    }

    void build(QDialog* dialog)
    {
        // A name that was set before is kept.
        if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("OstrelPlotDataPicker"));
        dialog->resize(734, 490);
        dialog->setWindowTitle(tr("Data Picker"));
        auto* verticalLayout_3 = new QVBoxLayout(dialog);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));

        yGroupBox = new QGroupBox(tr("Y"), dialog);
        yGroupBox->setObjectName(QStringLiteral("yGroupBox"));
        // Radio buttons exclude one another within the same parent. Left and Right share the Y
        // box, Bottom and Top the X box, so the two pairs work independently.
        yLeftRadioButton = new QRadioButton(tr("Left"), yGroupBox);
        yLeftRadioButton->setObjectName(QStringLiteral("yLeftRadioButton"));
        // Runs before the constructor connects the handlers, so this does not reach them; the axis
        // members must start with the same choice.
        yLeftRadioButton->setChecked(true);
        yRightRadioButton = new QRadioButton(tr("Right"), yGroupBox);
        yRightRadioButton->setObjectName(QStringLiteral("yRightRadioButton"));
        yCalcCheckBox = new QCheckBox(tr("Calculated"), yGroupBox);
        yCalcCheckBox->setObjectName(QStringLiteral("yCalcCheckBox"));
        auto* yLayout = new QVBoxLayout(yGroupBox);
        yLayout->addLayout(headRow(yGroupBox, yLeftRadioButton, yRightRadioButton, yCalcCheckBox));
        yStackedWidget = new QStackedWidget(yGroupBox);
        yStackedWidget->setObjectName(QStringLiteral("yStackedWidget"));
        auto* pageYPicked = new QWidget;
        pageYPicked->setObjectName(QStringLiteral("pageYPicked"));
        auto* yPickedLayout = new QVBoxLayout(pageYPicked);
        yPickedLayout->setContentsMargins(0, 0, 0, 0);
        yColumnView = new QColumnView(pageYPicked);
        yColumnView->setObjectName(QStringLiteral("yColumnView"));
        yPickedLayout->addWidget(yColumnView);
        auto* pageYCalculated = new QWidget;
        pageYCalculated->setObjectName(QStringLiteral("pageYCalculated"));
        auto* yForm = new QFormLayout(pageYCalculated);
        // Starts as y = x. Setting the text in code does not emit textEdited, so m_expression must
        // begin with the same text on its own.
        expLineEdit = new QLineEdit(QStringLiteral("x"), pageYCalculated);
        expLineEdit->setObjectName(QStringLiteral("expLineEdit"));
        yForm->addRow(tr("Expression, y(x) = "), expLineEdit);
        yForm->addRow(QString(), new QLabel(tr("Note: python syntax"), pageYCalculated));
        expErrorLabel = new QLabel(pageYCalculated);
        expErrorLabel->setObjectName(QStringLiteral("expErrorLabel"));
        expErrorLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        expErrorLabel->setWordWrap(true);
        expErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        yForm->addRow(QString(), expErrorLabel);
        yStackedWidget->addWidget(pageYPicked);
        yStackedWidget->addWidget(pageYCalculated);
        yLayout->addWidget(yStackedWidget);
        verticalLayout_3->addWidget(yGroupBox);

        xGroupBox = new QGroupBox(tr("X"), dialog);
        xGroupBox->setObjectName(QStringLiteral("xGroupBox"));
        xBottomRadioButton = new QRadioButton(tr("Bottom"), xGroupBox);
        xBottomRadioButton->setObjectName(QStringLiteral("xBottomRadioButton"));
        xBottomRadioButton->setChecked(true);
        xTopRadioButton = new QRadioButton(tr("Top"), xGroupBox);
        xTopRadioButton->setObjectName(QStringLiteral("xTopRadioButton"));
        xCalcCheckBox = new QCheckBox(tr("Calculated"), xGroupBox);
        xCalcCheckBox->setObjectName(QStringLiteral("xCalcCheckBox"));
        auto* xLayout = new QVBoxLayout(xGroupBox);
        xLayout->addLayout(headRow(xGroupBox, xBottomRadioButton, xTopRadioButton, xCalcCheckBox));
        xStackedWidget = new QStackedWidget(xGroupBox);
        xStackedWidget->setObjectName(QStringLiteral("xStackedWidget"));
        auto* pageXPIcked = new QWidget;
        pageXPIcked->setObjectName(QStringLiteral("pageXPIcked"));
        auto* xPickedLayout = new QVBoxLayout(pageXPIcked);
        xPickedLayout->setContentsMargins(0, 0, 0, 0);
        xColumnView = new QColumnView(pageXPIcked);
        xColumnView->setObjectName(QStringLiteral("xColumnView"));
        xPickedLayout->addWidget(xColumnView);
        auto* pageXCalculated = new QWidget;
        pageXCalculated->setObjectName(QStringLiteral("pageXCalculated"));
        auto* xForm = new QFormLayout(pageXCalculated);
        // Adds a labelled edit to the X form and returns it. As with the expression, the starting
        // texts do not pass through the handlers.
        const auto field = [pageXCalculated, xForm](const char* label, const char* name, const char* text) {
            auto* edit = new QLineEdit(QString::fromLatin1(text), pageXCalculated);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setMaximumWidth(200);
            xForm->addRow(tr(label), edit);
            return edit;
        };
        calcMinLineEdit = field("Minimum", "calcMinLineEdit", "0");
        calcMaxLineEdit = field("Maximum", "calcMaxLineEdit", "10");
        calcStepLineEdit = field("Step size", "calcStepLineEdit", "1");
        calcNumberLineEdit = field("Number", "calcNumberLineEdit", "10");
        xStackedWidget->addWidget(pageXPIcked);
        xStackedWidget->addWidget(pageXCalculated);
        xLayout->addWidget(xStackedWidget);
        verticalLayout_3->addWidget(xGroupBox);

        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        verticalLayout_3->addWidget(buttonBox);
        // accept() is virtual, so this reaches the picker's own version, which can refuse to
        // close.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
};

OstrelPlotDataPicker::OstrelPlotDataPicker(DataProvider* provider, QWidget* parent)
    : QDialog(parent), m_form(std::make_unique<Form>()), m_provider(provider)
{
    m_form->build(this);
    Form* f = m_form.get();
    // Without a provider nothing below can work: the user is told, the dialog is rejected and the
    // constructor ends before any model or handler is set up. Ok is disabled as well, in case the
    // dialog is still shown afterwards.
    if (!m_provider) {
        PlotSettingsPrompts::error()(parent, QStringLiteral("Plot settings"),
                                     QStringLiteral("This plot does not have a data provider."));
        f->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
        reject();
        return;
    }

    m_provider->populate(nullptr);
    // The picker owns the model from here on. Both column views show the same one, yet each keeps
    // its own current node.
    m_model.reset(m_provider->model());
    f->yColumnView->setModel(m_model.get());
    f->xColumnView->setModel(m_model.get());

    connect(f->xCalcCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        m_xCalculated = on;
        m_form->xStackedWidget->setCurrentIndex(on ? 1 : 0);
        // Brings the step in line with the range and the number before the page is used: 0 to 10
        // with 10 points has 9 gaps, so the step becomes 1.11111.
        if (on) recomputeStep();
        refreshOk();
    });
    connect(f->yCalcCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        m_yCalculated = on;
        m_form->yStackedWidget->setCurrentIndex(on ? 1 : 0);
        refreshOk();
    });
    // One button of the pair is enough to listen to: when Bottom is switched off, Top has been
    // switched on.
    connect(f->xBottomRadioButton, &QRadioButton::toggled, this, [this](bool on) {
        m_xAxis = on ? Bottom : Top;
        qDebug() << "Data picker x axis" << int(m_xAxis);
    });
    connect(f->yLeftRadioButton, &QRadioButton::toggled, this, [this](bool on) {
        m_yAxis = on ? Left : Right;
        qDebug() << "Data picker y axis" << int(m_yAxis);
    });
    // textEdited reports typing by the user but not setText(). That is why the handlers may
    // rewrite each other's fields without an endless loop: minimum, maximum and number set the
    // step, and the step sets the number.
    connect(f->calcMinLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_min = readNumber(t);
        recomputeStep();
        refreshOk();
    });
    connect(f->calcMaxLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_max = readNumber(t);
        recomputeStep();
        refreshOk();
    });
    connect(f->calcNumberLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int n = t.trimmed().toInt(&ok, 10);
        // Text that is not a whole number counts as 0 points, which keeps Ok disabled while X is
        // calculated.
        m_numPoints = ok ? n : 0;
        recomputeStep();
        refreshOk();
    });
    connect(f->calcStepLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_stepSize = readNumber(t);
        recomputeNumber();
        refreshOk();
    });
    // A new expression removes the old message. It is not evaluated here but in accept(), and Ok
    // does not depend on it, so no refresh is needed.
    connect(f->expLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_expression = t;
        m_form->expErrorLabel->clear();
    });

    // The preview widgets must exist before the signals below are connected, because chooseNode()
    // writes into their labels and models.
    f->xColumnView->setPreviewWidget(Form::previewWidget(&f->xPreviewLabel, &f->xPreviewModel));
    f->yColumnView->setPreviewWidget(Form::previewWidget(&f->yPreviewLabel, &f->yPreviewModel));
    // The view emits this when its preview should show an index; the picker takes that index as
    // the user's choice.
    connect(f->xColumnView, &QColumnView::updatePreviewWidget, this, [this](const QModelIndex& i) { chooseNode(true, i); });
    connect(f->yColumnView, &QColumnView::updatePreviewWidget, this, [this](const QModelIndex& i) { chooseNode(false, i); });

    // Nothing has been picked yet; refreshOk() enables the button once the choice is valid.
    f->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    f->xStackedWidget->setCurrentIndex(0);
    f->yStackedWidget->setCurrentIndex(0);
}

OstrelPlotDataPicker::~OstrelPlotDataPicker()
{
    // The views go before the model they show.
    m_form->xColumnView->setModel(nullptr);
    m_form->yColumnView->setModel(nullptr);
}

// Makes the node behind the index the choice for X or Y, shows its path in the box title and its
// values in the preview, then checks the Ok button again.
void OstrelPlotDataPicker::chooseNode(bool isX, const QModelIndex& index)
{
    // The model hands out its node under this role. An index without one leaves the earlier choice
    // as it is.
    auto* node = index.data(Qt::UserRole + 1).value<ProviderItem*>();
    if (!node) return;
    const QString path = m_provider->itemPath(node).join(pathSeparator);
    if (isX) {
        m_xItem = node;
        m_form->xGroupBox->setTitle(QStringLiteral("X = %1").arg(path));
        fillPreview(m_form->xPreviewLabel, m_form->xPreviewModel, node);
    } else {
        m_yItem = node;
        m_form->yGroupBox->setTitle(QStringLiteral("Y = %1").arg(path));
        fillPreview(m_form->yPreviewLabel, m_form->yPreviewModel, node);
    }
    refreshOk();
}

void OstrelPlotDataPicker::fillPreview(QLabel* label, OstrelArrayTableModel* model, ProviderItem* node)
{
    // The label shows rich text, so the description is escaped; a "<" in it would otherwise be
    // read as markup.
    label->setText(QStringLiteral("<b>Description:</b> %1<br><b>Count:</b> %2")
                       .arg(node->description.toHtmlEscaped())
                       .arg(node->size));
    // Cleared before the values are fetched, so a node without a data function, or one that fails,
    // does not leave the previous node's numbers in the table.
    model->clear();
    if (!node->dataFunction) return;
    try {
        if (QSharedPointer<OstrelArray> values = node->dataFunction())
            model->appendArray(QStringLiteral("Data"), values);
    } catch (const std::exception& e) {
        // The session changed since the tree was built: the preview says so instead of the values.
        label->setText(label->text() + QStringLiteral("<br><b>Error:</b> %1").arg(QString::fromUtf8(e.what()).toHtmlEscaped()));
    }
}

void OstrelPlotDataPicker::refreshOk()
{
    // Has to be called after each change that validSelection() looks at; the button does not
    // follow by itself.
    m_form->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(validSelection());
}

// The values are evenly spaced with both ends included, so the step is the span over n - 1 gaps.
void OstrelPlotDataPicker::recomputeStep()
{
    // From 0 to 10, 11 points have 10 gaps and a step of 1. One point or none has no gap, and the
    // step is then 0 rather than a division by zero.
    m_stepSize = m_numPoints > 1 ? (m_max - m_min) / (m_numPoints - 1) : 0.0;
    // The field shows six significant digits while m_stepSize keeps the full value.
    m_form->calcStepLineEdit->setText(QString::number(m_stepSize, 'g', 6));
}

// Turns a typed step into a number of points by rounding the gaps: 0 to 10 with a step of 3 gives
// 3.33, so 3 gaps and 4 points. The ends stay fixed, as xValues() spreads the points by number and
// not by step; they then lie 3.33 apart.
void OstrelPlotDataPicker::recomputeNumber()
{
    const double gaps = std::round((m_max - m_min) / m_stepSize);
    // A step of 0 gives an infinite or undefined quotient and a step in the wrong direction a
    // negative one; both become 0 points. A finite count more than ten times over the limit is not
    // converted but set to maximumPoints + 1, which validSelection() still refuses.
    if (!std::isfinite(gaps) || gaps < 0 || gaps + 1 > double(maximumPoints) * 10)
        m_numPoints = std::isfinite(gaps) && gaps >= 0 ? maximumPoints + 1 : 0;
    else
        m_numPoints = int(gaps) + 1;
    m_form->calcNumberLineEdit->setText(QString::number(m_numPoints));
}

int OstrelPlotDataPicker::xCount() const
{
    // While X is calculated, an item picked earlier is ignored. An item's size is the count noted
    // in the tree, so no data is fetched here.
    if (m_xCalculated) return m_numPoints;
    return m_xItem ? m_xItem->size : 0;
}

bool OstrelPlotDataPicker::validSelection() const
{
    // When one axis is hidden, a picked item for the other is enough and counts are not compared.
    // isHidden() tells whether the box itself was hidden; isVisible() would also be false for both
    // boxes until the dialog is on the screen.
    if (m_form->xGroupBox->isHidden() && m_yItem) return true;
    if (m_form->yGroupBox->isHidden() && m_xItem) return true;
    // Checked before the counts, since a calculated Y has as many points as X and would match any
    // number.
    if (m_xCalculated && m_numPoints > maximumPoints) return false;
    const int x = xCount();
    const int y = m_yCalculated ? x : (m_yItem ? m_yItem->size : 0);
    // Both sides need the same count and at least one point: 10 and 10 passes, 10 and 12 does not,
    // nor does 0 and 0.
    return x >= 1 && x == y;
}

void OstrelPlotDataPicker::setXVisible(bool visible)
{
    m_form->xGroupBox->setVisible(visible);
    // Hiding or showing a box changes which rule of validSelection() applies.
    refreshOk();
}

void OstrelPlotDataPicker::setYVisible(bool visible)
{
    m_form->yGroupBox->setVisible(visible);
    refreshOk();
}

// Gives the paths of the picked nodes, X first, with an empty list where none was picked. The
// nodes count here whether or not "Calculated" is ticked.
std::tuple<QStringList, QStringList> OstrelPlotDataPicker::selectedDataPaths() const
{
    const QStringList x = m_xItem && m_provider ? m_provider->itemPath(m_xItem) : QStringList();
    const QStringList y = m_yItem && m_provider ? m_provider->itemPath(m_yItem) : QStringList();
    return {x, y};
}

// Delivers the X column, calculated or fetched from the picked node. The result is never null:
// without an item, a data function or values it is an empty array. Errors of the data function
// pass on to the caller.
QSharedPointer<OstrelArray> OstrelPlotDataPicker::xValues() const
{
    if (m_xCalculated) {
        // Repeats the limits of validSelection() because this can be called without a check of the
        // Ok button; it also stops a huge array from being allocated.
        if (m_numPoints < 1 || m_numPoints > maximumPoints)
            throw std::runtime_error("The number of X points must be between 1 and " + std::to_string(maximumPoints));
        // Both ends are included: 0 to 10 with 5 points gives 0, 2.5, 5, 7.5 and 10.
        return QSharedPointer<OstrelArray>::create(arma::linspace<OstrelArray>(m_min, m_max, arma::uword(m_numPoints)));
    }
    if (m_xItem && m_xItem->dataFunction) {
        if (QSharedPointer<OstrelArray> values = m_xItem->dataFunction()) return values;
    }
    return QSharedPointer<OstrelArray>::create();
}

// Evaluates the expression with the current X values as the variable x. A failure to get X is
// turned into a null result with a message, so accept() has one kind of failure to deal with.
QSharedPointer<OstrelArray> OstrelPlotDataPicker::calculatedY(QString* error)
{
    QSharedPointer<OstrelArray> x;
    try {
        x = xValues();
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return {};
    }
    // The length of X is passed along as the number of values wanted for Y.
    return evaluateValuesExpression(m_expression, {{QStringLiteral("x"), x}}, qsizetype(x->n_elem), error);
}

QString OstrelPlotDataPicker::lastError() const
{
    // The message of the last failed accept(); it is empty again once the expression is edited or
    // accepted.
    return m_form->expErrorLabel->text();
}

void OstrelPlotDataPicker::accept()
{
    // A result from an earlier run must not survive, as the expression or X may have changed
    // since.
    m_acceptedY.reset();
    // A hidden Y box is not evaluated, so a bad expression there cannot keep the dialog open.
    if (m_yCalculated && !m_form->yGroupBox->isHidden()) {
        QString error;
        QSharedPointer<OstrelArray> y = calculatedY(&error);
        if (!y) {
            m_form->expErrorLabel->setText(error.trimmed());
            return; // stays open so the expression can be mended
        }
        // Kept so that selectedData() need not evaluate the expression a second time.
        m_acceptedY = y;
    }
    m_form->expErrorLabel->clear();
    QDialog::accept();
}

// Returns X and Y for the plot and throws std::runtime_error when a shown axis has no source, the
// lengths differ or the expression fails. Neither pointer is null; an axis without data comes back
// as an empty array.
std::tuple<QSharedPointer<OstrelArray>, QSharedPointer<OstrelArray>> OstrelPlotDataPicker::selectedData()
{
    const bool xShown = !m_form->xGroupBox->isHidden();
    const bool yShown = !m_form->yGroupBox->isHidden();
    if (xShown && !m_xItem && !m_xCalculated) throw std::runtime_error("X provider is null");
    if (yShown && !m_yItem && !m_yCalculated) throw std::runtime_error("Y provider is null");
    // Compares the counts noted in the tree first, which finds a mismatch before any data is
    // fetched.
    if (!m_yCalculated && m_yItem && (m_xCalculated || m_xItem) && xCount() != m_yItem->size)
        throw std::runtime_error("X and Y do not provide the same number of points");

    QSharedPointer<OstrelArray> x = xValues();
    QSharedPointer<OstrelArray> y;
    if (m_yCalculated) {
        // The accepted values are used if they still fit the length of X. Otherwise, for instance
        // when the dialog was never accepted, the expression is evaluated now.
        if (m_acceptedY && m_acceptedY->n_elem == x->n_elem) {
            y = m_acceptedY;
        } else {
            QString error;
            y = evaluateValuesExpression(m_expression, {{QStringLiteral("x"), x}}, qsizetype(x->n_elem), &error);
            if (!y) throw std::runtime_error(error.trimmed().toStdString());
        }
    } else if (m_yItem && m_yItem->dataFunction) {
        y = m_yItem->dataFunction();
    }
    if (!y) y = QSharedPointer<OstrelArray>::create();
    // The tree's counts date from when it was built; the columns themselves must agree too.
    if (!x->is_empty() && !y->is_empty() && x->n_elem != y->n_elem)
        throw std::runtime_error("X and Y do not provide the same number of points");
    return {x, y};
}
