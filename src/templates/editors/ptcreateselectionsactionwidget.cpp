#include "ptcreateselectionsactionwidget.h"

#include "../pteditor.h"
#include "../ptaction.h"

#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const char* kContext = "PTCreateSelectionsActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    return PTEditorWidget::storedItemsBox(parent, name, items, kContext);
}
QToolButton* toggle(QWidget* parent, const char* name, const char* text, const char* tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QCoreApplication::translate(kContext, tip));
    b->setCheckable(true);
    return b;
}

// Group names and reference-material names, each once, in character-code order.
QStringList groupList()
{
    QStringList names;
    for (const auto& g : Session().data()->selectionGroups())
        if (g) names << g->name();
    if (ReferenceMaterialManager* rms = Session().RMs())
        for (const QString& rm : rms->referenceMaterialNames())
            if (!names.contains(rm)) names << rm;
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

PTCreateSelectionsActionWidget::PTCreateSelectionsActionWidget(QVariantMap, QWidget* parent)
    : PTEditorWidget(parent)
{
    const int type = PTAction::CreateSelections;
    setObjectName(QStringLiteral("PTCreateSelectionsActionWidget"));
    resize(584, 528);
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    auto* first = new QFormLayout;
    first->setObjectName(QStringLiteral("formLayout_2"));
    first->setContentsMargins(first->contentsMargins().left(), 0, first->contentsMargins().right(),
                              first->contentsMargins().bottom());
    auto* methodLabel = boldLabel(this, "methodLabel", "Method:", kContext);
    m_method = combo(this, "methodComboBox", layoutItems(type, "Method"));
    first->addRow(methodLabel, m_method);
    m_noMatches = combo(this, "noMatchesComboBox", layoutItems(type, "NoMatches"));
    first->addRow(label(this, "noMatchesLabel", "No matches"), m_noMatches);
    top->addLayout(first);
    top->addWidget(headingRule(this, "line"));

    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("groupComboBox"));
    m_baselines = new QCheckBox(QCoreApplication::translate(kContext, "Baseline Group?"), this);
    m_baselines->setObjectName(QStringLiteral("baselinesCheckBox"));
    m_baselines->setToolTip(QCoreApplication::translate(kContext, "Check this if you are creating a baseline selection group"));
    m_baselines->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_baselines->setLayoutDirection(Qt::RightToLeft);
    m_baselines->setMinimumSize(m_baselines->sizeHint());
    m_group->setMinimumWidth(180);
    auto* groupRow = new QHBoxLayout;
    groupRow->setObjectName(QStringLiteral("horizontalLayout"));
    groupRow->addWidget(m_group, 1);
    groupRow->addWidget(m_baselines);
    form->addRow(label(this, "groupLabel", "Group:"), groupRow);
    m_startCrop = secondsBox(this, "startCropSpinBox", -1000, 1000, 2, 0);
    form->addRow(label(this, "startCropLabel", "Start crop (s):"), m_startCrop);
    const QString durationTip =
        QCoreApplication::translate(kContext, "Note: if Duration is any value other than 0, EndCrop will be ignored");
    m_duration = secondsBox(this, "durationSpinBox", 0, kPTMaxSeconds, 2, 0);
    m_duration->setToolTip(durationTip);
    form->addRow(label(this, "durationLabel", "Duration (s):"), m_duration);
    m_endCrop = secondsBox(this, "endCropSpinBox", -1000, 1000, 2, 0);
    m_endCrop->setToolTip(durationTip);
    form->addRow(label(this, "endCropLabel", "End crop (s):"), m_endCrop);
    m_spline = new QComboBox(this);
    m_spline->setObjectName(QStringLiteral("splineComboBox"));
    // Enumerator names: never translated.
    m_spline->addItems(layoutItems(type, "Spline type"));
    form->addRow(label(this, "splineLabel", "Spline type:"), m_spline);
    m_existing = combo(this, "existingComboBox", layoutItems(type, "Existing"));
    form->addRow(label(this, "existingLabel", "Existing:"), m_existing);
    m_matchLabel = label(this, "matchLabel", "Match text:");
    m_match = new QLineEdit(this);
    m_match->setObjectName(QStringLiteral("matchLineEdit"));
    m_regex = toggle(this, "regexButton", ".*", "Use Regex to match samples");
    m_paths = toggle(this, "pathsButton", "[P]", "Match based on full file path");
    auto* matchRow = new QHBoxLayout;
    matchRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    matchRow->addWidget(m_match, 1);
    matchRow->addWidget(m_regex);
    matchRow->addWidget(m_paths);
    form->addRow(m_matchLabel, matchRow);
    m_minLabel = label(this, "minDurationLabel", "Minimum duration (s):");
    m_min = secondsBox(this, "minDurationSpinBox", 0.001, 10000, 3, 1);
    form->addRow(m_minLabel, m_min);
    m_maxLabel = label(this, "maxDurationLabel", "Maximum duration (s):");
    m_max = secondsBox(this, "maxDurationSpinBox", 0.001, 10000, 3, 100);
    form->addRow(m_maxLabel, m_max);
    m_criteriaLabel = label(this, "criteriaLabel", "Channel criteria:");
    m_table = PTCriteriaControls::build(this, &m_criteria, "horizontalLayout_2", "verticalLayout_2", [this] { emitSettings(); });
    form->addRow(m_criteriaLabel, m_table.layout);
    m_ignoreLabel = label(this, "ignoreSelsBeforeAfterLabel", "Ignore Selections Before/After Mass-Spectrometer data?");
    m_ignoreLabel->setWordWrap(true);
    m_ignore = new QCheckBox(this);
    m_ignore->setObjectName(QStringLiteral("ignoreSelsBeforeAfterCheckBox"));
    const QString ignoreTip = QCoreApplication::translate(
        kContext, "Automatically ignore samples that start before mass-spectrometer data begins, or finish after mass-spectrometer data ends.");
    m_ignoreLabel->setToolTip(ignoreTip);
    m_ignore->setToolTip(ignoreTip);
    form->addRow(m_ignoreLabel, m_ignore);
    top->addLayout(form);
    top->addStretch();

    const QStringList groups = groupList();
    m_group->addItems(groups);
    m_group->setEditable(true);

    for (QComboBox* c : {m_group, m_spline, m_existing, m_noMatches})
        connect(c, &QComboBox::currentTextChanged, this, &PTCreateSelectionsActionWidget::emitSettings);
    for (QDoubleSpinBox* b : {m_startCrop, m_duration, m_endCrop, m_min, m_max})
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PTCreateSelectionsActionWidget::emitSettings);
    connect(m_match, &QLineEdit::textChanged, this, &PTCreateSelectionsActionWidget::emitSettings);
    connect(m_baselines, &QCheckBox::toggled, this, &PTCreateSelectionsActionWidget::emitSettings);
    connect(m_regex, &QToolButton::toggled, this, &PTCreateSelectionsActionWidget::emitSettings);
    connect(m_paths, &QToolButton::toggled, this, &PTCreateSelectionsActionWidget::emitSettings);
    connect(m_ignore, &QCheckBox::toggled, this, &PTCreateSelectionsActionWidget::emitSettings);
    connect(m_method, &QComboBox::currentTextChanged, this, &PTCreateSelectionsActionWidget::showHideControls);
    showHideControls();
}

QStringList PTCreateSelectionsActionWidget::reportedKeys() const
{
    return {"Method",     "Group",       "BaselineGroup", "Start crop",   "Duration",     "End crop",
            "Spline type", "Existing",   "Match",         "Use Regex",    "Match paths",  "Min duration",
            "Max duration", "Criteria",  "NoMatches",     "IgnoreBeforeAfterMassSpec"};
}

void PTCreateSelectionsActionWidget::showHideControls()
{
    const QList<QWidget*> channel{m_minLabel, m_min, m_maxLabel, m_max, m_criteriaLabel,
                                  m_table.table, m_table.addButton, m_table.removeButton};
    const QList<QWidget*> sample{m_minLabel, m_min, m_maxLabel, m_max, m_matchLabel, m_match, m_ignoreLabel, m_ignore};
    const QString method = storedText(m_method);
    // "From Mass Spectrometer Sample" and "From Laser Log Sample"; the third method is "From Channel Data".
    const bool fromSamples = method.endsWith(QLatin1String(" Sample"));
    for (QWidget* w : fromSamples ? channel : sample) w->hide();
    for (QWidget* w : fromSamples ? sample : channel) w->show();
    emitSettings();
}

void PTCreateSelectionsActionWidget::emitSettings()
{
    emit settingChanged("Method", storedText(m_method));
    emit settingChanged("Group", m_group->currentText());
    emit settingChanged("BaselineGroup", m_baselines->isChecked());
    emit settingChanged("Start crop", m_startCrop->value());
    emit settingChanged("Duration", m_duration->value());
    emit settingChanged("End crop", m_endCrop->value());
    emit settingChanged("Spline type", m_spline->currentText());
    emit settingChanged("Existing", storedText(m_existing));
    emit settingChanged("Match", m_match->text());
    emit settingChanged("Use Regex", m_regex->isChecked());
    emit settingChanged("Match paths", m_paths->isChecked());
    emit settingChanged("Min duration", m_min->value());
    emit settingChanged("Max duration", m_max->value());
    emit settingChanged("Criteria", QVariant::fromValue(m_criteria));
    emit settingChanged("NoMatches", storedText(m_noMatches));
    emit settingChanged("IgnoreBeforeAfterMassSpec", m_ignore->isChecked());
}

void PTCreateSelectionsActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_method, settings.value("Method").toString());
    m_group->setEditText(settings.value("Group").toString());
    m_baselines->setChecked(PTEditors::yesNo(settings.value("BaselineGroup")));
    m_startCrop->setValue(settings.value("Start crop").toDouble());
    m_duration->setValue(settings.value("Duration").toDouble());
    m_endCrop->setValue(settings.value("End crop").toDouble());
    selectStored(m_spline, settings.value("Spline type").toString());
    selectStored(m_existing, settings.value("Existing").toString());
    m_match->setText(settings.value("Match").toString());
    m_regex->setChecked(PTEditors::yesNo(settings.value("Use Regex")));
    m_paths->setChecked(PTEditors::yesNo(settings.value("Match paths")));
    m_min->setValue(settings.value("Min duration").toDouble());
    m_max->setValue(settings.value("Max duration").toDouble());
    selectStored(m_noMatches, settings.value("NoMatches").toString());
    m_ignore->setChecked(PTEditors::yesNo(settings.value("IgnoreBeforeAfterMassSpec")));
    m_table.load(this, &m_criteria, settings.value("Criteria"));
    emitSettings();
}
