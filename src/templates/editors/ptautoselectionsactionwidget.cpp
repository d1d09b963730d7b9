#include "ptautoselectionsactionwidget.h"

#include "../pteditor.h"
#include "../ptaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
const char* kContext = "PTAutoSelectionsActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
QCheckBox* box(QWidget* parent, const char* name, bool checked = false)
{
    auto* b = new QCheckBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(checked);
    return b;
}
} // namespace

PTAutoSelectionsActionWidget::PTAutoSelectionsActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTAutoSelectionsActionWidget"));
    resize(582, 338);
    auto* form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("sourceComboBox"));
    addStoredItems(m_source, layoutItems(PTAction::AutoSelections, "Source"), kContext);
    form->addRow(label(this, "sourceLabel", "Source"), m_source);
    m_replace = box(this, "replaceExistingCheckBox");
    form->addRow(label(this, "replaceExistingLabel", "Replace existing?"), m_replace);
    const QString dupTip = QCoreApplication::translate(kContext, "Remove everything after last underscore, including the underscore");
    auto* dupLabel = label(this, "rmvDuplicateNumberLabel", "Remove duplicate number?");
    dupLabel->setToolTip(dupTip);
    m_removeDup = box(this, "rmvDuplicateNumberCB");
    m_removeDup->setToolTip(QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(dupTip));
    form->addRow(dupLabel, m_removeDup);
    m_cutoff = secondsBox(this, "matchCutoffDoubleSpinBox", 0, 1, 2, 0.5);
    m_cutoff->setSingleStep(0.1);
    form->addRow(label(this, "matchCutoffLabel", "Match cutoff (0 - 1)"), m_cutoff);
    m_startTrim = secondsBox(this, "startTrimDoubleSpinBox", 0, kPTMaxSeconds, 2, 0);
    form->addRow(label(this, "startTrimLabel", "Start trim (s)"), m_startTrim);
    m_endTrim = secondsBox(this, "endTrimSpinBox", 0, kPTMaxSeconds, 2, 0);
    form->addRow(label(this, "endTrimLabel", "End trim (s)"), m_endTrim);
    m_autoBaseline = box(this, "automaticBaselinesCheckBox", true);
    form->addRow(label(this, "automaticBaselinesLabel", "Automatic baselines?"), m_autoBaseline);
    m_baselineName = new QLineEdit(QStringLiteral("Baseline"), this);
    m_baselineName->setObjectName(QStringLiteral("baselineGroupNameLineEdit"));
    form->addRow(label(this, "baselineGroupNameLabel", "Baseline group name"), m_baselineName);
    m_revTrim = secondsBox(this, "baselineReverseTrimDoubleSpinBox", -500, 500, 2, 0);
    form->addRow(label(this, "baselineReverseTrimLabel", "Baseline reverse trim (s)"), m_revTrim);
    m_baselineDuration = secondsBox(this, "baselineDurationDoubleSpinBox", 0, 500, 2, 10);
    form->addRow(label(this, "baselineDurationLabel", "Baseline duration (s)"), m_baselineDuration);
    const QString ignoreTip = QCoreApplication::translate(
        kContext, "Automatically ignore samples that start before mass-spectrometer data begins, or finish after mass-spectrometer data ends.");
    auto* ignoreLabel = label(this, "ignoreEarlyLateSelsLabel", "Ignore Early/Late Samples?");
    ignoreLabel->setToolTip(ignoreTip);
    m_ignore = box(this, "ignoreEarlyLateSelsCheckBox");
    m_ignore->setToolTip(ignoreTip);
    form->addRow(ignoreLabel, m_ignore);

    updateFromSettings(settings);

    connect(m_source, qOverload<int>(&QComboBox::activated), this, &PTAutoSelectionsActionWidget::emitSettings);
    connect(m_replace, &QCheckBox::clicked, this, &PTAutoSelectionsActionWidget::emitSettings);
    connect(m_removeDup, &QCheckBox::clicked, this, &PTAutoSelectionsActionWidget::emitSettings);
    for (QDoubleSpinBox* b : {m_cutoff, m_startTrim, m_endTrim, m_baselineDuration, m_revTrim})
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PTAutoSelectionsActionWidget::emitSettings);
    connect(m_baselineName, &QLineEdit::textEdited, this, &PTAutoSelectionsActionWidget::emitSettings);
    connect(m_ignore, &QCheckBox::toggled, this, &PTAutoSelectionsActionWidget::emitSettings);
    connect(m_autoBaseline, &QCheckBox::clicked, this, [this](bool checked) {
        emitSettings();
        for (QWidget* w : findChildren<QWidget*>())
            if (w->objectName().startsWith(QLatin1String("baseline"))) w->setVisible(checked);
    });
}

QStringList PTAutoSelectionsActionWidget::reportedKeys() const
{
    return {"Source",       "Replace",         "RemoveDupNum",     "MatchCutoff",          "StartTrim", "EndTrim",
            "AutoBaseline", "BaselineName",    "BaselineRevTrim",  "BaselineDuration",     "IgnoreEarlyLateSamples"};
}

void PTAutoSelectionsActionWidget::emitSettings()
{
    emit settingChanged("Source", storedText(m_source));
    emit settingChanged("Replace", m_replace->isChecked());
    emit settingChanged("RemoveDupNum", m_removeDup->isChecked());
    emit settingChanged("MatchCutoff", m_cutoff->value());
    emit settingChanged("StartTrim", m_startTrim->value());
    emit settingChanged("EndTrim", m_endTrim->value());
    emit settingChanged("AutoBaseline", m_autoBaseline->isChecked());
    emit settingChanged("BaselineName", m_baselineName->text());
    emit settingChanged("BaselineRevTrim", m_revTrim->value());
    emit settingChanged("BaselineDuration", m_baselineDuration->value());
    emit settingChanged("IgnoreEarlyLateSamples", m_ignore->isChecked());
}

void PTAutoSelectionsActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_source, settings.value("Source").toString());
    m_replace->setChecked(PTEditors::yesNo(settings.value("Replace")));
    m_cutoff->setValue(settings.value("MatchCutoff").toDouble());
    m_startTrim->setValue(settings.value("StartTrim").toDouble());
    m_endTrim->setValue(settings.value("EndTrim").toDouble());
    m_autoBaseline->setChecked(PTEditors::yesNo(settings.value("AutoBaseline")));
    m_baselineName->setText(settings.value("BaselineName").toString());
    m_revTrim->setValue(settings.value("BaselineRevTrim").toDouble());
    m_baselineDuration->setValue(settings.value("BaselineDuration").toDouble());
    if (settings.contains("RemoveDupNum")) m_removeDup->setChecked(PTEditors::yesNo(settings.value("RemoveDupNum")));
    m_ignore->setChecked(PTEditors::yesNo(settings.value("IgnoreEarlyLateSamples")));
    emitSettings();
}
