#include "ptlinkselectionsactionwidget.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

namespace {
const char* kContext = "PTLinkSelectionsActionWidget";
}

PTLinkSelectionsActionWidget::PTLinkSelectionsActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTLinkSelectionsActionWidget"));
    resize(508, 375);
    auto* form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("groupComboBox"));
    m_group->setEditable(true);
    auto* groupLabel = new QLabel(QCoreApplication::translate(kContext, "Selection group: "), this);
    groupLabel->setObjectName(QStringLiteral("label"));
    form->addRow(groupLabel, m_group);
    m_maxGap = secondsBox(this, "maxGapSpinBox", 0, kPTMaxSeconds, 2, 0);
    auto* gapLabel = new QLabel(QCoreApplication::translate(kContext, "Maximum gap between selections (in sec.): "), this);
    gapLabel->setObjectName(QStringLiteral("label_2"));
    form->addRow(gapLabel, m_maxGap);

    updateFromSettings(settings);
    DataManager* data = Session().data();
    m_group->addItems(data->selectionGroupNames());
    connect(data, &DataManager::selectionGroupsChanged, this, &PTLinkSelectionsActionWidget::refreshGroups);
    connect(m_maxGap, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PTLinkSelectionsActionWidget::emitSettings);
    connect(m_group, &QComboBox::editTextChanged, this, &PTLinkSelectionsActionWidget::emitSettings);
    connect(m_group, qOverload<int>(&QComboBox::activated), this, &PTLinkSelectionsActionWidget::emitSettings);
}

void PTLinkSelectionsActionWidget::refreshGroups()
{
    // The shown text stays, listed or not: a typed name may be a group an earlier step creates.
    const QString current = m_group->currentText();
    {
        const QSignalBlocker block(m_group);
        m_group->clear();
        m_group->addItems(Session().data()->selectionGroupNames());
        m_group->setEditText(current);
    }
    emitSettings();
}

void PTLinkSelectionsActionWidget::emitSettings()
{
    emit settingChanged("Group", m_group->currentText());
    emit settingChanged("MaxGap", m_maxGap->value());
}

void PTLinkSelectionsActionWidget::updateFromSettings(QVariantMap settings)
{
    m_group->setEditText(settings.value("Group").toString());
    m_maxGap->setValue(settings.value("MaxGap").toDouble());
}
