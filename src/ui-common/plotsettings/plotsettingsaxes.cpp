// The Axes tab of the plot settings dialog: one of the four standard axes at a time.
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotsettingsform.h"
#include "plotsettings/plotsettingsprompts.h"

#include "commonui/commonui.h"
#include "plotting/penbutton.h"
#include "records/epochtime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace {

// Shown as the tooltip of a bound field that was refused. The first text also covers input that
// parses but is infinite or not a number; the other two are shared by the numeric and the date
// editors.
const QString notANumber = QStringLiteral("The value provided does not convert to a number");
const QString aboveUpper = QStringLiteral("The value provided is greater than the upper end of the range");
const QString belowLower = QStringLiteral("The value provided is less than the lower end of the range");

// The values double as indices of axisModeComboBox: updateAxes passes them to setCurrentIndex and
// setAxisMode receives the chosen index, so the entries of that box must keep this order.
enum Mode { Linear = 0, Logarithmic = 1, DateTime = 2 };
// Selects a pen in axisPenChoice and a grid line in gridSwitch. gridSwitch acts on the first three
// only and ignores the rest.
enum Line { ZeroLine, MajorLine, MinorLine, TickLine, SubTickLine, BaseLine };

// Equal red, green and blue give an opaque grey. Width 0 is a cosmetic pen in Qt: one pixel wide
// whatever the painter's scaling.
QPen gridPen(int grey, Qt::PenStyle style)
{
    return QPen(QBrush(QColor(grey, grey, grey, 255)), 0, style, Qt::SquareCap, Qt::BevelJoin);
}

QDateTime toDateTime(double seconds)
{
    return epochtime::toDateTime(seconds);
}

} // namespace

// Gives the axis that every handler of this tab works on, looked up anew on each call. The pointer
// kept in the combo box counts only while the first axis rect still lists it; the test compares
// pointers without dereferencing them. Null means there is nothing to edit, and callers return
// without a change.
QCPAxis* OstrelPlotSettingsDialog::currentAxis() const
{
    if (ui->axisComboBox->currentIndex() < 0) return nullptr;
    auto* axis = ui->axisComboBox->currentData().value<QCPAxis*>();
    if (!axis || !m_plot->axisRectCount()) return nullptr;
    return m_plot->axisRect(0)->axes().contains(axis) ? axis : nullptr;
}

// Fills the fixed lists, connects the widgets and then loads the first axis. Edits flow from a
// widget to the current axis and on to replot; the way back, from axis to widgets, is updateAxes,
// which holds m_updating so that its own changes are not taken for edits.
void OstrelPlotSettingsDialog::initAxes()
{
    PlotSettingsForm* f = ui.get();
    // The axes are added before the box is connected: adding the first item to an empty combo box
    // already changes its current index, which would run updateAxes in the middle of the setup.
    f->axisComboBox->addItem(tr("Left"), QVariant::fromValue(m_plot->yAxis));
    f->axisComboBox->addItem(tr("Right"), QVariant::fromValue(m_plot->yAxis2));
    f->axisComboBox->addItem(tr("Bottom"), QVariant::fromValue(m_plot->xAxis));
    f->axisComboBox->addItem(tr("Top"), QVariant::fromValue(m_plot->xAxis2));
    f->tickLabelPositionComboBox->addItem(tr("Inside"), int(QCPAxis::lsInside));
    f->tickLabelPositionComboBox->addItem(tr("Outside"), int(QCPAxis::lsOutside));

    // Every handler runs only outside a refill and with an axis chosen.
    const auto onAxis = [this](auto apply) {
        // The argument pack takes whatever the signal carries, so one wrapper serves toggled,
        // valueChanged, textEdited and clicked. This is why the button handlers below have an
        // unnamed bool: clicked passes its checked state.
        return [this, apply](auto... value) {
            if (m_updating) return;
            QCPAxis* axis = currentAxis();
            if (!axis) return;
            apply(axis, value...);
            replot();
        };
    };

    connect(f->axisComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { updateAxes(); });
    connect(f->axisVisibleCheckBox, &QCheckBox::toggled, this, onAxis([](QCPAxis* a, bool on) { a->setVisible(on); }));
    // activated fires only when the user picks an entry, unlike currentIndexChanged, so the
    // setCurrentIndex call in updateAxes does not install a new ticker.
    connect(f->axisModeComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int mode) { setAxisMode(mode); });
    connect(f->axisPenButton, &QToolButton::clicked, this, [this] { axisPenChoice(BaseLine); });
    connect(f->axisLabelLineEdit, &QLineEdit::textEdited, this,
            onAxis([](QCPAxis* a, const QString& text) { a->setLabel(text); }));
    connect(f->axisLabelFontButton, &QToolButton::clicked, this, onAxis([this](QCPAxis* a, bool) {
        QFont font;
        // The axis is changed only when the prompt returns true; otherwise the label keeps its
        // font.
        if (PlotSettingsPrompts::font()(this, a->labelFont(), &font)) a->setLabelFont(font);
    }));
    connect(f->axisLabelColorButton, &QToolButton::clicked, this, onAxis([this](QCPAxis* a, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, a->labelColor(), false, &colour)) return;
        a->setLabelColor(colour);
        ui->axisLabelColorButton->setStyleSheet(colourButtonStyle(colour));
    }));
    connect(f->labelPaddingSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setLabelPadding(v); }));

    connect(f->lowerLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) { typedBound(true, t); });
    connect(f->upperLineEdit, &QLineEdit::textEdited, this, [this](const QString& t) { typedBound(false, t); });
    connect(f->lowerDateTime, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) { dateTimeBound(true, d); });
    connect(f->upperDateTime, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) { dateTimeBound(false, d); });
    // The position in this array is the number handed to rangeButton, so the order must match the
    // cases there: 0 rescales, 1 and 2 move, 3 and 4 scale.
    const std::pair<QToolButton*, int> rangeButtons[] = {{f->autoRangeButton, 0xF0D0}, {f->moveRangeDownButton, 0xF100},
                                                        {f->moveRangeUpButton, 0xF101}, {f->scaleRangeUpButton, 0xF010},
                                                        {f->scaleRangeDownButton, 0xF00E}};
    int which = 0;
    for (const auto& b : rangeButtons) {
        b.first->setIcon(CUI().icon(b.second));
        // which is captured by value, so each button keeps its own number although the counter
        // goes on.
        connect(b.first, &QToolButton::clicked, this, [this, which] { rangeButton(which); });
        ++which;
    }

    connect(f->zerolineCheckBox, &QCheckBox::toggled, this, [this](bool on) { gridSwitch(ZeroLine, on); });
    connect(f->majorlineCheckBox, &QCheckBox::toggled, this, [this](bool on) { gridSwitch(MajorLine, on); });
    connect(f->minorlineCheckBox, &QCheckBox::toggled, this, [this](bool on) { gridSwitch(MinorLine, on); });
    connect(f->zerolinePenButton, &QToolButton::clicked, this, [this] { axisPenChoice(ZeroLine); });
    connect(f->majorlinePenButton, &QToolButton::clicked, this, [this] { axisPenChoice(MajorLine); });
    connect(f->minorlinePenButton, &QToolButton::clicked, this, [this] { axisPenChoice(MinorLine); });
    connect(f->tickPenButton, &QToolButton::clicked, this, [this] { axisPenChoice(TickLine); });
    connect(f->subTickPenButton, &QToolButton::clicked, this, [this] { axisPenChoice(SubTickLine); });

    connect(f->ticksGroupBox, &QGroupBox::toggled, this, onAxis([](QCPAxis* a, bool on) { a->setTicks(on); }));
    connect(f->lengthInSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setTickLengthIn(v); }));
    connect(f->lengthOutSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setTickLengthOut(v); }));
    connect(f->majorCountSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, onAxis([](QCPAxis* a, int v) {
        // The tick count belongs to the ticker, not to the axis, so it has to be set again after
        // setAxisMode has installed a new ticker.
        if (a->ticker()) a->ticker()->setTickCount(v);
    }));
    connect(f->subTicksGroupBox, &QGroupBox::toggled, this, onAxis([](QCPAxis* a, bool on) { a->setSubTicks(on); }));
    connect(f->subTickLengthInSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setSubTickLengthIn(v); }));
    connect(f->subTickLengthOutSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setSubTickLengthOut(v); }));
    connect(f->tickLabelsGroupBox, &QGroupBox::toggled, this, onAxis([](QCPAxis* a, bool on) { a->setTickLabels(on); }));
    connect(f->tickLabelPositionComboBox, QOverload<int>::of(&QComboBox::activated), this, onAxis([this](QCPAxis* a, int i) {
        a->setTickLabelSide(QCPAxis::LabelSide(ui->tickLabelPositionComboBox->itemData(i).toInt()));
    }));
    connect(f->tickLabelFontButton, &QToolButton::clicked, this, onAxis([this](QCPAxis* a, bool) {
        QFont font;
        if (PlotSettingsPrompts::font()(this, a->tickLabelFont(), &font)) a->setTickLabelFont(font);
    }));
    connect(f->tickLabelColorButton, &QToolButton::clicked, this, onAxis([this](QCPAxis* a, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, a->tickLabelColor(), false, &colour)) return;
        a->setTickLabelColor(colour);
        ui->tickLabelColorButton->setStyleSheet(colourButtonStyle(colour));
    }));
    connect(f->tickLabelRotationSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setTickLabelRotation(v); }));
    connect(f->tickLabelPaddingSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setTickLabelPadding(v); }));
    connect(f->tickLabelFormatLineEdit, &QLineEdit::textEdited, this, onAxis([](QCPAxis* a, const QString& text) {
        // One field edits two formats. With a date ticker the text is a date format such as
        // "hh:mm"; with any other ticker it is the axis's number format.
        if (auto dates = a->ticker().dynamicCast<QCPAxisTickerDateTime>())
            dates->setDateTimeFormat(text);
        else
            a->setNumberFormat(text);
    }));
    connect(f->tickLabelPrecisionSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onAxis([](QCPAxis* a, int v) { a->setNumberPrecision(v); }));

    updateAxes();
}

// Loads all widgets of the tab from the current axis. Called after the setup, when another axis is
// chosen, and after changes that alter several values at once, such as a new mode or a range
// button. With no valid axis the widgets keep what they show.
void OstrelPlotSettingsDialog::updateAxes()
{
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    PlotSettingsForm* f = ui.get();
    // setChecked, setValue and setDateTime emit the same signals as a user's edit. Without the
    // flag a half-filled form would be written back: going from a range of 0 to 10 to one of 100
    // to 200, the new lower date would be compared with the old upper one and refused.
    m_updating = true;
    const QSharedPointer<QCPAxisTicker> ticker = axis->ticker();
    const auto dates = ticker.dynamicCast<QCPAxisTickerDateTime>();
    f->axisVisibleCheckBox->setChecked(axis->visible());
    // The ticker is tested first because a date axis has a linear scale type too; the scale type
    // alone cannot tell the two apart.
    const int mode = dates ? DateTime : axis->scaleType() == QCPAxis::stLogarithmic ? Logarithmic : Linear;
    f->axisModeComboBox->setCurrentIndex(mode);
    f->axisPenButton->setPen(axis->basePen());
    f->axisLabelLineEdit->setText(axis->label());
    f->axisLabelColorButton->setStyleSheet(colourButtonStyle(axis->labelColor()));
    f->labelPaddingSpinBox->setValue(axis->labelPadding());

    // Only the pair of editors that fits the mode is shown, but both pairs are filled, so the
    // hidden one also holds the range as of this refill.
    const bool dateMode = mode == DateTime;
    f->lowerDateTime->setVisible(dateMode);
    f->upperDateTime->setVisible(dateMode);
    f->lowerLineEdit->setVisible(!dateMode);
    f->upperLineEdit->setVisible(!dateMode);
    f->lowerDateTime->setDateTime(toDateTime(axis->range().lower));
    f->upperDateTime->setDateTime(toDateTime(axis->range().upper));
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. QString::number
    // writes in the C locale, the one typedBound parses with.
    f->lowerLineEdit->setText(QString::number(axis->range().lower, 'g', 15));
    f->upperLineEdit->setText(QString::number(axis->range().upper, 'g', 15));

    QCPGrid* grid = axis->grid();
    f->zerolinePenButton->setPen(grid->zeroLinePen());
    f->minorlinePenButton->setPen(grid->subGridPen());
    f->majorlinePenButton->setPen(grid->pen());
    // For the zero and major lines, "off" is stored as a NoPen pen; the minor lines have a
    // visibility flag of their own.
    f->zerolineCheckBox->setChecked(grid->zeroLinePen() != QPen(Qt::NoPen));
    f->majorlineCheckBox->setChecked(grid->pen() != QPen(Qt::NoPen));
    f->minorlineCheckBox->setChecked(grid->subGridVisible());

    f->ticksGroupBox->setChecked(axis->ticks());
    f->tickPenButton->setPen(axis->tickPen());
    f->lengthInSpinBox->setValue(axis->tickLengthIn());
    f->lengthOutSpinBox->setValue(axis->tickLengthOut());
    f->majorCountSpinBox->setValue(ticker ? ticker->tickCount() : 0);
    f->subTicksGroupBox->setChecked(axis->subTicks());
    f->subTickPenButton->setPen(axis->subTickPen());
    f->subTickLengthInSpinBox->setValue(axis->subTickLengthIn());
    f->subTickLengthOutSpinBox->setValue(axis->subTickLengthOut());

    f->tickLabelsGroupBox->setChecked(axis->tickLabels());
    f->tickLabelPositionComboBox->setCurrentIndex(f->tickLabelPositionComboBox->findData(int(axis->tickLabelSide())));
    f->tickLabelColorButton->setStyleSheet(colourButtonStyle(axis->tickLabelColor()));
    // The spin box holds whole degrees, so 22.5 shows as 22. The axis keeps 22.5 until the user
    // changes the box, since the handler is blocked during the refill.
    f->tickLabelRotationSpinBox->setValue(int(axis->tickLabelRotation()));
    f->tickLabelPaddingSpinBox->setValue(axis->tickLabelPadding());
    f->tickLabelPrecisionSpinBox->setValue(axis->numberPrecision());
    f->tickLabelFormatLineEdit->setText(dates ? dates->dateTimeFormat() : axis->numberFormat());
    m_updating = false;
}

// Sets scale type and ticker together, as the mode is read back from both. The new ticker starts
// with its own defaults, so a tick count or date format set on the previous one is dropped, even
// when the same mode is picked again.
void OstrelPlotSettingsDialog::setAxisMode(int mode)
{
    if (m_updating) return;
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    switch (mode) {
    case Linear:
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        break;
    case Logarithmic:
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        break;
    case DateTime:
        // Dates are plotted as seconds since the epoch on a linear scale; only the ticker turns
        // them into dates.
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
        break;
    default: return;
    }
    replot();
    // The form must be reloaded: the new ticker brings its own tick count and format, the visible
    // range editors may change, and a logarithmic scale can adjust the range.
    updateAxes();
}

// Runs on each keystroke. Refused text turns the field red with the reason as tooltip and leaves
// the axis as it was, so a half-typed "-" does no more than colour the field. updateAxes is not
// called, which would rewrite the text under the cursor.
void OstrelPlotSettingsDialog::typedBound(bool lower, const QString& text)
{
    if (m_updating) return;
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    QLineEdit* field = lower ? ui->lowerLineEdit : ui->upperLineEdit;
    const auto refuse = [field](const QString& why) {
        field->setStyleSheet(QStringLiteral("QLineEdit { background: red; }"));
        field->setToolTip(why);
    };
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Infinite or undefined bounds leave the tickers nothing to compute with.
    if (!ok || !std::isfinite(value)) return refuse(notANumber);
    // Each bound is checked against the opposite end of the axis's present range. With 0 to 10, a
    // lower bound of 12 is refused and 4 gives 4 to 10; a value equal to the other end passes this
    // check.
    if (lower && value > axis->range().upper) return refuse(aboveUpper);
    if (!lower && value < axis->range().lower) return refuse(belowLower);
    field->setStyleSheet(QString());
    field->setToolTip(QString());
    if (lower)
        axis->setRangeLower(value);
    else
        axis->setRangeUpper(value);
    replot();
}

// The counterpart of typedBound for a date axis. It compares the two editors with each other
// rather than with the axis range, which relies on updateAxes having filled both.
void OstrelPlotSettingsDialog::dateTimeBound(bool lower, const QDateTime& value)
{
    if (m_updating) return;
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    QDateTimeEdit* editor = lower ? ui->lowerDateTime : ui->upperDateTime;
    const bool refused = lower ? ui->upperDateTime->dateTime() < value : value < ui->lowerDateTime->dateTime();
    if (refused) {
        editor->setStyleSheet(QStringLiteral("QDateTimeEdit { background: red; }"));
        editor->setToolTip(lower ? aboveUpper : belowLower);
        return;
    }
    editor->setStyleSheet(QString());
    editor->setToolTip(QString());
    // The axis counts in seconds. Dividing by 1000.0 rather than 1000 keeps the milliseconds: 1500
    // ms becomes 1.5.
    const double seconds = value.toMSecsSinceEpoch() / 1000.0;
    if (lower)
        axis->setRangeLower(seconds);
    else
        axis->setRangeUpper(seconds);
    replot();
}

// Changes the range by the button's number from initAxes, then reloads the form so that the bound
// editors show the result.
void OstrelPlotSettingsDialog::rangeButton(int which)
{
    if (m_updating) return;
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    const double size = axis->range().size();
    switch (which) {
    // false takes hidden plottables into account too, not just the visible ones.
    case 0: axis->rescale(false); break;
    // Moves by half the visible span: on a linear axis 0 to 10 becomes -5 to 5, and the next case
    // gives 5 to 15.
    case 1: axis->moveRange(-size * 0.5); break;
    case 2: axis->moveRange(size * 0.5); break;
    // Scaling about the centre keeps the middle in place: on a linear axis 0 to 10 becomes -2.5 to
    // 12.5. The next case uses the reciprocal, 2/3, so the two buttons undo each other up to
    // rounding.
    case 3: axis->scaleRange(1.5, axis->range().center()); break;
    case 4: axis->scaleRange(0.6666666666666666, axis->range().center()); break;
    default: return;
    }
    replot();
    updateAxes();
}

// Switching a line off overwrites its pen with NoPen, so its colour and style are not remembered;
// switching it on starts from the default grey pen.
void OstrelPlotSettingsDialog::gridSwitch(int which, bool on)
{
    if (m_updating) return;
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    QCPGrid* grid = axis->grid();
    switch (which) {
    case ZeroLine: grid->setZeroLinePen(on ? gridPen(200, Qt::SolidLine) : QPen(Qt::NoPen)); break;
    case MajorLine: grid->setPen(on ? gridPen(200, Qt::DotLine) : QPen(Qt::NoPen)); break;
    case MinorLine:
        grid->setSubGridPen(on ? gridPen(220, Qt::DotLine) : QPen(Qt::NoPen));
        // The flag has to follow the pen, because updateAxes reads the state of the minor lines
        // from it.
        grid->setSubGridVisible(on);
        break;
    default: return;
    }
    replot();
}

// Lets the user edit one of the six pens. The first switch reads the pen and finds its button, the
// second writes the result back; a new kind of line needs a case in both.
void OstrelPlotSettingsDialog::axisPenChoice(int which)
{
    if (m_updating) return;
    QCPAxis* axis = currentAxis();
    if (!axis) return;
    QCPGrid* grid = axis->grid();
    QPen current;
    PenButton* button = nullptr;
    switch (which) {
    case ZeroLine: current = grid->zeroLinePen(); button = ui->zerolinePenButton; break;
    case MajorLine: current = grid->pen(); button = ui->majorlinePenButton; break;
    case MinorLine: current = grid->subGridPen(); button = ui->minorlinePenButton; break;
    case TickLine: current = axis->tickPen(); button = ui->tickPenButton; break;
    case SubTickLine: current = axis->subTickPen(); button = ui->subTickPenButton; break;
    case BaseLine: current = axis->basePen(); button = ui->axisPenButton; break;
    default: return;
    }
    QPen pen;
    // When the prompt returns false, neither the plot nor the button has been touched.
    if (!PlotSettingsPrompts::pen()(this, current, &pen)) return;
    switch (which) {
    case ZeroLine: grid->setZeroLinePen(pen); break;
    case MajorLine: grid->setPen(pen); break;
    case MinorLine: grid->setSubGridPen(pen); break;
    case TickLine: axis->setTickPen(pen); break;
    case SubTickLine: axis->setSubTickPen(pen); break;
    case BaseLine: axis->setBasePen(pen); break;
    default: break;
    }
    // The button shows the pen it stands for and is updated here directly, as no refill follows.
    button->setPen(pen);
    replot();
}
