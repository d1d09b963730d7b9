/*
 * Fills the options pop-up from the option hash and turns clicks into changes of that hash, the
 * table's model and the shared filter list. The constructor sets the initial ticks, then connects
 * the handlers; it does not push the stored choices to the model. Channel and group types go
 * through toggleFilter, which edits filter records and has the proxy filter again, while errors,
 * detection limits and formatting go to the model. Handlers listen to clicked, not toggled, so
 * code that sets a tick must store the option itself. The four pointers passed in are borrowed and
 * may be null.
 */
#include "widgets/results/resultoptionsdialog.h"

#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QRadioButton>
#include <QVBoxLayout>

// The option keys used below must match those the owner puts in the hash. option() reads an absent
// key as false, so a misspelt key would show as an unticked box and be stored as a new entry when
// clicked.
ResultOptionsDialog::ResultOptionsDialog(QLayout* layout, QHash<QString, bool>* options, ResultsTableModel* model,
                                         ResultsProxyModel* proxy, QList<ResultsWidget::Filter*>* filters)
    : OstrelDialog(layout), m_options(options), m_model(model), m_proxy(proxy), m_filters(filters)
{
    setObjectName(QStringLiteral("ResultOptionsDialog"));
    QLayout* target = layout ? layout : new QVBoxLayout(this);

    auto* channels = new QGroupBox(tr("Channel types"), this);
    auto* channelsLayout = new QVBoxLayout(channels);
    // The option key and the filter expression can differ: this box is remembered under "Input"
    // but adds a record with the expression "Input Channels". The translated label plays no part
    // in either, so a change of language does not affect them.
    addTypeBox(channelsLayout, tr("Input"), QStringLiteral("Input"), QStringLiteral("Input Channels"), ResultsWidget::ChannelFilter);
    addTypeBox(channelsLayout, tr("Intermediate"), QStringLiteral("Intermediate"), QStringLiteral("Intermediate Channels"),
               ResultsWidget::ChannelFilter);
    addTypeBox(channelsLayout, tr("Output"), QStringLiteral("Output"), QStringLiteral("Output Channels"), ResultsWidget::ChannelFilter);
    addTypeBox(channelsLayout, tr("Metadata"), QStringLiteral("Metadata"), QStringLiteral("Metadata"), ResultsWidget::ChannelFilter);

    auto* groups = new QGroupBox(tr("Group types"), this);
    auto* groupsLayout = new QVBoxLayout(groups);
    // For the group types the key and the expression are the same text; the records differ from
    // the channel ones by their GroupFilter type.
    addTypeBox(groupsLayout, tr("Baselines"), QStringLiteral("Baselines"), QStringLiteral("Baselines"), ResultsWidget::GroupFilter);
    addTypeBox(groupsLayout, tr("Reference Materials"), QStringLiteral("Reference Materials"),
               QStringLiteral("Reference Materials"), ResultsWidget::GroupFilter);
    addTypeBox(groupsLayout, tr("Samples"), QStringLiteral("Samples"), QStringLiteral("Samples"), ResultsWidget::GroupFilter);

    m_errors = new QGroupBox(tr("Errors"), this);
    m_errors->setCheckable(true);
    m_errors->setChecked(option(QStringLiteral("Show Errors")));
    m_controls.insert(QStringLiteral("Show Errors"), m_errors);
    auto* errorsLayout = new QVBoxLayout(m_errors);
    m_basic = new QRadioButton(tr("Basic 2SE"), m_errors);
    m_propagated = new QRadioButton(tr("Propagated 2SE"), m_errors);
    m_rminc = new QRadioButton(tr("RM inc. 2SE"), m_errors);
    // The order matters: the click handlers use the position in this list to index kindKeys and to
    // pick the model's setter.
    const QList<QPair<QRadioButton*, QString>> kinds{{m_basic, QStringLiteral("Basic Errors")},
                                                     {m_propagated, QStringLiteral("Propagated Errors")},
                                                     {m_rminc, QStringLiteral("RMinc Errors")}};
    for (const auto& kind : kinds) {
        // The radio buttons share one parent and so exclude one another. If the hash held two
        // kinds as true, the later one in the list would end up picked.
        kind.first->setChecked(option(kind.second));
        kind.first->setEnabled(m_errors->isChecked());
        errorsLayout->addWidget(kind.first);
        m_controls.insert(kind.second, kind.first);
    }

    m_lods = new QGroupBox(tr("Limits of detection"), this);
    m_lods->setCheckable(true);
    m_lods->setChecked(option(QStringLiteral("Show LODs")));
    m_controls.insert(QStringLiteral("Show LODs"), m_lods);
    auto* lodLayout = new QVBoxLayout(m_lods);
    m_longerich = new QCheckBox(tr("Longerich"), m_lods);
    m_howell = new QCheckBox(tr("Howell"), m_lods);
    m_pettke = new QCheckBox(tr("Pettke"), m_lods);
    // These are check boxes rather than radio buttons, so several detection limits can be chosen
    // together.
    const QList<QPair<QCheckBox*, QString>> methods{{m_longerich, QStringLiteral("Longerich LOD")},
                                                    {m_howell, QStringLiteral("Howell LOD")},
                                                    {m_pettke, QStringLiteral("Pettke LOD")}};
    for (const auto& method : methods) {
        method.first->setChecked(option(method.second));
        lodLayout->addWidget(method.first);
        m_controls.insert(method.second, method.first);
    }

    auto* formatting = new QGroupBox(tr("Formatting"), this);
    auto* formattingLayout = new QVBoxLayout(formatting);
    // Kept as a member, unlike the other three formats, because its enabled state follows the LOD
    // switch.
    m_hideBelow = new QCheckBox(tr("Hide results below LOD"), formatting);
    auto* trim = new QCheckBox(tr("Trim significant figures"), formatting);
    auto* errorColumn = new QCheckBox(tr("Error in own column"), formatting);
    auto* lodColumn = new QCheckBox(tr("LOD in own column"), formatting);
    const QList<QPair<QCheckBox*, QString>> formats{{m_hideBelow, QStringLiteral("Hide results below LOD")},
                                                    {trim, QStringLiteral("Trim Sig. Figs")},
                                                    {errorColumn, QStringLiteral("Error in own column")},
                                                    {lodColumn, QStringLiteral("LOD in own column")}};
    for (const auto& format : formats) {
        format.first->setChecked(option(format.second));
        formattingLayout->addWidget(format.first);
        m_controls.insert(format.second, format.first);
    }
    // A checkable group box greys out its own children, but the hide box sits in the Formatting
    // group, so it has to be set by hand here and again in lodBoxClicked.
    for (QCheckBox* b : {m_longerich, m_howell, m_pettke, m_hideBelow}) b->setEnabled(m_lods->isChecked());

    for (QGroupBox* box : {channels, groups, m_errors, m_lods, formatting}) target->addWidget(box);

    // Every initial state is set above, before any handler is connected.
    connect(m_errors, &QGroupBox::clicked, this, [this](bool b) {
        // The stored kind of uncertainty is left alone, so switching errors off and on again comes
        // back to the same radio button.
        setOption(QStringLiteral("Show Errors"), b);
        for (QRadioButton* r : {m_basic, m_propagated, m_rminc}) r->setEnabled(b);
        if (!m_model) return;
        if (b)
            m_model->showErrors();
        else
            m_model->hideErrors();
    });
    // Must keep the order of kinds, since k indexes both lists.
    const QStringList kindKeys{QStringLiteral("Basic Errors"), QStringLiteral("Propagated Errors"), QStringLiteral("RMinc Errors")};
    for (int k = 0; k < kinds.size(); ++k) {
        connect(kinds[k].first, &QRadioButton::clicked, this, [this, k, kindKeys](bool b) {
            // Clicking Propagated (k = 1, b true) stores Basic false, Propagated true and RMinc
            // false, so the hash holds one kind as the buttons do.
            for (int other = 0; other < kindKeys.size(); ++other) setOption(kindKeys[other], other == k ? b : !b);
            if (!b || !m_model) return;
            if (k == 0) m_model->setBasicUncert();
            if (k == 1) m_model->setPropUncert();
            if (k == 2) m_model->setRMincUncert();
        });
    }
    connect(m_lods, &QGroupBox::clicked, this, &ResultOptionsDialog::lodBoxClicked);
    for (const auto& method : methods) {
        // Copied for the lambda, which outlives the constructor's local list.
        const QString key = method.second;
        connect(method.first, &QCheckBox::clicked, this, [this, key](bool b) {
            // Stored before the model is called, because the four switches are read back from the
            // hash. Ticking Howell beside Longerich with LODs shown sends true, true, true, false.
            setOption(key, b);
            if (m_model)
                m_model->showLODs(option(QStringLiteral("Show LODs")), option(QStringLiteral("Longerich LOD")),
                                  option(QStringLiteral("Howell LOD")), option(QStringLiteral("Pettke LOD")));
        });
    }
    connect(m_hideBelow, &QCheckBox::clicked, this, [this](bool b) {
        setOption(QStringLiteral("Hide results below LOD"), b);
        if (m_model) m_model->hideResultsBelowLOD(b);
    });
    connect(trim, &QCheckBox::clicked, this, [this](bool b) {
        setOption(QStringLiteral("Trim Sig. Figs"), b);
        if (m_model) m_model->trimFigures(b);
    });
    connect(errorColumn, &QCheckBox::clicked, this, [this](bool b) {
        setOption(QStringLiteral("Error in own column"), b);
        if (m_model) m_model->setErrorInOwnColumn(b);
    });
    connect(lodColumn, &QCheckBox::clicked, this, [this](bool b) {
        setOption(QStringLiteral("LOD in own column"), b);
        if (m_model) m_model->setLODInOwnColumn(b);
    });
}

// Makes the tick box of one channel or group type and ties it to a filter record and an option,
// both changed on a click. The initial tick comes from the option alone and adds no record.
QCheckBox* ResultOptionsDialog::addTypeBox(QLayout* box, const QString& text, const QString& key, const QString& expression,
                                           ResultsWidget::FilterType type)
{
    // The layout's parent widget is the group box it was created on, which thereby owns the tick
    // box.
    auto* check = new QCheckBox(text, box->parentWidget());
    check->setChecked(option(key));
    box->addWidget(check);
    m_controls.insert(key, check);
    connect(check, &QCheckBox::clicked, this, [this, key, expression, type](bool b) {
        toggleFilter(expression, type, b);
        setOption(key, b);
    });
    return check;
}

void ResultOptionsDialog::setOption(const QString& key, bool value)
{
    if (m_options) m_options->insert(key, value);
}

// Switching a type on appends an enabled record, which the list's owner has to delete. Switching
// it off removes the records with that expression, duplicates included.
void ResultOptionsDialog::toggleFilter(const QString& expression, ResultsWidget::FilterType type, bool on)
{
    if (m_filters) {
        if (on) {
            auto* f = new ResultsWidget::Filter;
            f->type = type;
            f->expression = expression;
            f->enabled = true;
            m_filters->append(f);
        } else {
            // Runs backwards because takeAt shifts the entries behind i: with matches at 1 and 2,
            // taking 2 first leaves 1 in place. The record leaves the list before it is deleted,
            // so the list holds no dangling pointer.
            for (int i = m_filters->size() - 1; i >= 0; --i) {
                ResultsWidget::Filter* f = m_filters->at(i);
                if (f && f->expression == expression) delete m_filters->takeAt(i);
            }
        }
    }
    // The proxy reads the same list through a pointer and is not told of edits to it, so it has to
    // be asked to filter again.
    if (m_proxy) m_proxy->invalidate();
}

void ResultOptionsDialog::lodBoxClicked(bool on)
{
    setOption(QStringLiteral("Show LODs"), on);
    for (QCheckBox* b : {m_longerich, m_howell, m_pettke, m_hideBelow}) b->setEnabled(on);
    // Keeps at least one detection limit chosen. From the table's starting options, the first
    // click on the box ticks Longerich and sends true, true, false, false to the model.
    if (!m_longerich->isChecked() && !m_howell->isChecked() && !m_pettke->isChecked()) {
        m_longerich->setChecked(true);
        // setChecked does not emit clicked, so the handler that would store this option does not
        // run.
        setOption(QStringLiteral("Longerich LOD"), true);
    }
    if (m_model)
        m_model->showLODs(on, option(QStringLiteral("Longerich LOD")), option(QStringLiteral("Howell LOD")),
                          option(QStringLiteral("Pettke LOD")));
}
