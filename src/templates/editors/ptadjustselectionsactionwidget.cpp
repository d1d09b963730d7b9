#include "ptadjustselectionsactionwidget.h"

#include "../pteditor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
const char* kContext = "PTAdjustSelectionsActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
} // namespace

PTAdjustSelectionsActionWidget::PTAdjustSelectionsActionWidget(QVariantMap, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTAdjustSelectionsActionWidget"));
    resize(864, 340);
    auto* form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    m_group = new QLineEdit(this);
    m_group->setObjectName(QStringLiteral("groupLineEdit"));
    form->addRow(label(this, "label", "Group:"), m_group);
    m_min = secondsBox(this, "minDurationSpinBox", 0.001, 10000, 3, 1);
    form->addRow(label(this, "minDurationLabel", "Minimum duration (s):"), m_min);
    m_link = new QCheckBox(QString(), this);
    m_link->setObjectName(QStringLiteral("linkCheckBox"));
    form->addRow(label(this, "label_2", "Link segments:"), m_link);
    connect(m_group, &QLineEdit::textChanged, this, &PTAdjustSelectionsActionWidget::emitSettings);
    connect(m_link, &QCheckBox::toggled, this, &PTAdjustSelectionsActionWidget::emitSettings);
    connect(m_min, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PTAdjustSelectionsActionWidget::emitSettings);
    m_table = PTCriteriaControls::build(this, &m_criteria, "horizontalLayout", "verticalLayout", [this] { emitSettings(); });
    form->addRow(label(this, "criteriaLabel", "Channel criteria:"), m_table.layout);
}

void PTAdjustSelectionsActionWidget::emitSettings()
{
    emit settingChanged("Group", m_group->text());
    emit settingChanged("Link", m_link->isChecked());
    emit settingChanged("MinDuration", m_min->value());
    emit settingChanged("Criteria", QVariant::fromValue(m_criteria));
}

void PTAdjustSelectionsActionWidget::updateFromSettings(QVariantMap settings)
{
    m_group->setText(settings.value("Group").toString());
    m_link->setChecked(PTEditors::yesNo(settings.value("Link")));
    m_min->setValue(settings.value("MinDuration").toDouble());
    m_table.load(this, &m_criteria, settings.value("Criteria"));
    emitSettings();
}
