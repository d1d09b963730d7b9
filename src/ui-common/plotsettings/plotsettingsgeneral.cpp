// The General tab of the plot settings dialog: title, legend, tools, backgrounds and size.
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotsettingsform.h"
#include "plotsettings/plotsettingsprompts.h"

#include "commonui/commonui.h"
#include "plotting/ostrelcustomplot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace {

// The plot's title: element 0 of the top-level layout when it is named "PlotTitle".
QCPLayoutElement* titleCandidate(QCustomPlot* plot)
{
    QCPLayoutGrid* grid = plot->plotLayout();
    if (!grid || grid->elementCount() == 0) return nullptr;
    QCPLayoutElement* first = grid->elementAt(0);
    // QCPLayoutGrid counts cells, not contents, so an index below elementCount() can still give
    // null for an empty cell. The pointer is therefore tested before the name is read.
    return first && first->objectName() == QLatin1String("PlotTitle") ? first : nullptr;
}

} // namespace

// Fills the legend position list, connects the tab's controls and then lets updateGeneral() copy
// the plot's state into them. Check boxes, group boxes and the list use clicked and activated,
// which Qt emits for user actions and not for setChecked() or setCurrentIndex(), so filling the
// tab does not edit the plot. The spin boxes use valueChanged, which setValue() emits too, and are
// blocked in updateGeneral() instead.
void OstrelPlotSettingsDialog::initGeneral()
{
    PlotSettingsForm* f = ui.get();
    // Each number joins a vertical and a horizontal Qt::Alignment flag: 0x21 is AlignTop (0x20)
    // with AlignLeft (0x01), 0x84 is AlignVCenter (0x80) with AlignHCenter (0x04).
    const std::pair<const char*, int> positions[] = {
        {"Top left", 0x21},    {"Top centre", 0x24}, {"Top right", 0x22},     {"Centre left", 0x81}, {"Centre", 0x84},
        {"Centre right", 0x82}, {"Bottom left", 0x41}, {"Bottom centre", 0x44}, {"Bottom right", 0x42}};
    for (const auto& p : positions)
        f->legendComboBox->addItem(tr(p.first), QVariant::fromValue(Qt::Alignment(p.second)));

    connect(f->plotTitleGroupBox, &QGroupBox::clicked, this, [this](bool on) {
        QCPLayoutGrid* grid = m_plot->plotLayout();
        if (on) {
            // The new row pushes the present contents down and leaves cell (0, 0) empty, which is
            // needed because addElement() refuses an occupied cell.
            grid->insertRow(0);
            auto* title = new QCPTextElement(m_plot, ui->plotTitleLineEdit->text(), QFont(QStringLiteral("sans"), 12, 75));
            // titleCandidate() recognises the title by this name when the tab is filled, so the
            // two strings must stay equal.
            title->setObjectName(QStringLiteral("PlotTitle"));
            grid->addElement(0, 0, title);
            m_plotTitle = title;
        } else if (m_plotTitle) {
            // Only the remembered title goes, and only while it is still in the layout: element 0
            // may be something else by now.
            for (int i = 0; i < grid->elementCount(); ++i) {
                if (grid->elementAt(i) == m_plotTitle.data()) {
                    grid->removeAt(i);
                    break;
                }
            }
            // removeAt() deletes the title but leaves its cell empty; simplify() drops the emptied
            // row so that the rest moves back up.
            grid->simplify();
            m_plotTitle = nullptr;
        }
        replot();
    });
    connect(f->plotTitleLineEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_plotTitle) return;
        m_plotTitle->setText(text);
        replot();
    });
    connect(f->plotTitleFontButton, &QToolButton::clicked, this, [this] {
        if (!m_plotTitle) return;
        QFont font;
        // The prompt starts from the title's present font and writes the choice to the local
        // variable; when it returns false the handler ends before anything has changed.
        if (!PlotSettingsPrompts::font()(this, m_plotTitle->font(), &font)) return;
        m_plotTitle->setFont(font);
        replot();
    });
    connect(f->plotTitleColorButton, &QToolButton::clicked, this, [this] {
        if (!m_plotTitle) return;
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, m_plotTitle->textColor(), false, &colour)) return;
        m_plotTitle->setTextColor(colour);
        replot();
    });

    connect(f->legendGroupBox, &QGroupBox::clicked, this, [this](bool on) {
        if (!m_plot->legend) return;
        m_plot->legend->setVisible(on);
        replot();
    });
    connect(f->legendComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        QCPAxisRect* rect = m_plot->axisRectCount() > 0 ? m_plot->axisRect(0) : nullptr;
        if (!rect || rect->insetLayout()->elementCount() == 0) return;
        // The position goes to the first inset of axis rect 0, where QCustomPlot puts its default
        // legend. The list holds Qt::Alignment values, not ints, so they are read back as that
        // type.
        rect->insetLayout()->setInsetAlignment(0, ui->legendComboBox->itemData(index).value<Qt::Alignment>());
        replot();
    });
    connect(f->legendFontButton, &QToolButton::clicked, this, [this] {
        if (!m_plot->legend) return;
        QFont font;
        if (!PlotSettingsPrompts::font()(nullptr, m_plot->legend->font(), &font)) return;
        m_plot->legend->setFont(font);
        replot();
    });

    connect(f->toolsGroupBox, &QGroupBox::clicked, this, [this](bool on) {
        if (auto* plot = qobject_cast<OstrelCustomPlot*>(m_plot)) plot->setToolsVisible(on);
    });
    const std::pair<QCheckBox*, OstrelCustomPlot::Tool> tools[] = {
        {f->xpanCheckBox, OstrelCustomPlot::XDrag},   {f->ypanCheckBox, OstrelCustomPlot::YDrag},
        {f->xzoomCheckBox, OstrelCustomPlot::XZoom},  {f->yzoomCheckBox, OstrelCustomPlot::YZoom},
        {f->zoomrectCheckBox, OstrelCustomPlot::ZoomRect}, {f->logtoolCheckBox, OstrelCustomPlot::Log}};
    for (const auto& t : tools) {
        // A copy that the lambda captures by value: the slot runs after this loop and its local
        // array are gone.
        const OstrelCustomPlot::Tool tool = t.second;
        connect(t.first, &QCheckBox::clicked, this, [this, tool](bool on) {
            auto* plot = qobject_cast<OstrelCustomPlot*>(m_plot);
            if (!plot) return;
            // One flag changes in the present set and the others go back as they were: unticking
            // XDrag while YZoom is set leaves YZoom on.
            OstrelCustomPlot::Tools flags = plot->tools();
            flags.setFlag(tool, on);
            plot->setTools(flags);
        });
    }

    // Serves both background buttons: inside paints the first axis rect, otherwise the plot's
    // whole background. The button takes the colour after the plot has, so a dismissed prompt or a
    // plot without axis rects leaves both unchanged.
    const auto background = [this](bool inside, QToolButton* button) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, QColor(Qt::white), true, &colour)) return;
        if (inside) {
            QCPAxisRect* rect = m_plot->axisRectCount() > 0 ? m_plot->axisRect(0) : nullptr;
            if (!rect) return;
            rect->setBackground(QBrush(colour));
        } else {
            m_plot->setBackground(QBrush(colour));
        }
        button->setStyleSheet(colourButtonStyle(colour));
        replot();
    };
    connect(f->outsideBackgroundButton, &QToolButton::clicked, this,
            [background, f] { background(false, f->outsideBackgroundButton); });
    connect(f->insideBackgroundButton, &QToolButton::clicked, this,
            [background, f] { background(true, f->insideBackgroundButton); });

    // The plot takes the new size once and stays free to be resized afterwards.
    const auto resizePlot = [this](int width, int height) {
        // setFixedSize() sets minimum and maximum together, which holds the size while the parent
        // adjusts around it. The second call lifts the maximum but raises the minimum to
        // QWIDGETSIZE_MAX as well, hence the final setMinimumSize(0, 0).
        m_plot->setFixedSize(width, height);
        if (QWidget* parent = m_plot->parentWidget()) parent->adjustSize();
        m_plot->setFixedSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_plot->setMinimumSize(0, 0);
    };
    connect(f->widthSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, resizePlot](int w) { resizePlot(w, m_plot->height()); });
    connect(f->heightSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, resizePlot](int h) { resizePlot(m_plot->width(), h); });

    updateGeneral();
}

void OstrelPlotSettingsDialog::updateGeneral()
{
    PlotSettingsForm* f = ui.get();
    if (QCPLayoutElement* title = titleCandidate(m_plot)) {
        f->plotTitleGroupBox->setChecked(true);
        // The cast gives null for a "PlotTitle" element of another class. The group box is then
        // ticked, while the text, font and colour handlers find no title to edit.
        m_plotTitle = qobject_cast<QCPTextElement*>(title);
        if (m_plotTitle) f->plotTitleLineEdit->setText(m_plotTitle->text());
    } else {
        f->plotTitleGroupBox->setChecked(false);
    }
    f->legendGroupBox->setChecked(m_plot->legend && m_plot->legend->visible());
    // The tool flags belong to OstrelCustomPlot; for a plain QCustomPlot the whole group is
    // hidden.
    if (auto* plot = qobject_cast<OstrelCustomPlot*>(m_plot)) {
        f->toolsGroupBox->show();
        const OstrelCustomPlot::Tools flags = plot->tools();
        f->xpanCheckBox->setChecked(flags.testFlag(OstrelCustomPlot::XDrag));
        f->ypanCheckBox->setChecked(flags.testFlag(OstrelCustomPlot::YDrag));
        f->xzoomCheckBox->setChecked(flags.testFlag(OstrelCustomPlot::XZoom));
        f->yzoomCheckBox->setChecked(flags.testFlag(OstrelCustomPlot::YZoom));
        f->zoomrectCheckBox->setChecked(flags.testFlag(OstrelCustomPlot::ZoomRect));
        f->logtoolCheckBox->setChecked(flags.testFlag(OstrelCustomPlot::Log));
    } else {
        f->toolsGroupBox->hide();
    }
    f->outsideBackgroundButton->setIcon(CUI().icon(0xF1FC));
    f->insideBackgroundButton->setIcon(CUI().icon(0xF1FC));
    // setValue() emits valueChanged, and the connected slots would resize the plot while it is
    // just being read. This matters when a spin box clamps: a plot wider than the box's maximum
    // would be cut down to it. Both blockers last until the function returns.
    const QSignalBlocker blockWidth(f->widthSpinBox);
    const QSignalBlocker blockHeight(f->heightSpinBox);
    f->widthSpinBox->setValue(m_plot->width());
    f->heightSpinBox->setValue(m_plot->height());
}
