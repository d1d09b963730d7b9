#include "ptaddselectionpropertiesactionwidget.h"

#include "../pteditor.h"
#include "../ptaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
const char* kContext = "PTAddSelectionPropertiesActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
QToolButton* regexButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral(".*"));
    b->setCheckable(true);
    b->setToolTip(QStringLiteral("Use Regex for matching?"));
    return b;
}
} // namespace

PTAddSelectionPropertiesActionWidget::PTAddSelectionPropertiesActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTAddSelectionPropertiesActionWidget"));
    resize(864, 340);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    QFont normal = bold;
    normal.setBold(false);
    auto* form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    auto* methodLabel = label(this, "methodLabel", "Method");
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("methodComboBox"));
    form->addRow(methodLabel, m_method);

    auto* selRow = new QHBoxLayout;
    selRow->setObjectName(QStringLiteral("selMatchHorizontalLayout"));
    m_selLabel = label(this, "selLabelMatchLabel", "Selection Label Match Text: ");
    m_selMatch = edit(this, "selLabelMatchLineEdit");
    m_selRegex = regexButton(this, "selLabelMatchRegexButton");
    selRow->addWidget(m_selLabel);
    selRow->addWidget(m_selMatch);
    selRow->addWidget(m_selRegex);
    form->addRow(selRow);
    m_excludeLabel = label(this, "excludeBaselinesLabel", "Exclude Baseline Selections?");
    m_exclude = new QCheckBox(this);
    m_exclude->setObjectName(QStringLiteral("excludeBaselinesCheckBox"));
    form->addRow(m_excludeLabel, m_exclude);
    auto* groupRow = new QHBoxLayout;
    groupRow->setObjectName(QStringLiteral("groupMatchHorizontalLayout"));
    m_groupLabel = label(this, "groupNameLabel", "Group Name: ");
    m_groupName = edit(this, "groupNameLineEdit");
    m_groupRegex = regexButton(this, "groupRegexButton");
    groupRow->addWidget(m_groupLabel);
    groupRow->addWidget(m_groupName);
    groupRow->addWidget(m_groupRegex);
    form->addRow(groupRow);
    auto* nameLabel = label(this, "propertyNameLabel", "Property Name:");
    m_propertyName = edit(this, "propertyNameLineEdit");
    form->addRow(nameLabel, m_propertyName);
    auto* valueLabel = label(this, "propertyValueLabel", "Property Value");
    m_propertyValue = edit(this, "propertyValueLineEdit");
    form->addRow(valueLabel, m_propertyValue);
    for (QWidget* w : std::initializer_list<QWidget*>{m_selLabel, m_excludeLabel, m_groupLabel, nameLabel, valueLabel,
                                                      m_groupName, m_propertyName, m_propertyValue})
        w->setFont(normal);

    m_method->addItems(layoutItems(PTAction::AddSelectionProperties, "Method"));
    updateFromSettings(settings);
    showHideControls();
    connect(m_method, &QComboBox::currentTextChanged, this, &PTAddSelectionPropertiesActionWidget::showHideControls);
    for (QLineEdit* e : {m_groupName, m_selMatch, m_propertyName, m_propertyValue})
        connect(e, &QLineEdit::textChanged, this, &PTAddSelectionPropertiesActionWidget::emitSettings);
    connect(m_groupRegex, &QToolButton::toggled, this, &PTAddSelectionPropertiesActionWidget::emitSettings);
    connect(m_selRegex, &QToolButton::toggled, this, &PTAddSelectionPropertiesActionWidget::emitSettings);
    connect(m_exclude, &QCheckBox::toggled, this, &PTAddSelectionPropertiesActionWidget::emitSettings);
}

QStringList PTAddSelectionPropertiesActionWidget::reportedKeys() const
{
    return {"Method", "GroupName", "GroupRegex", "SelMatchText", "SelRegex", "ExludeBaselines", "PropertyName", "PropertyValue"};
}

void PTAddSelectionPropertiesActionWidget::showHideControls()
{
    const bool group = m_method->currentText().contains(QLatin1String("group"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_selLabel, m_selMatch, m_selRegex, m_excludeLabel, m_exclude})
        w->setVisible(!group);
    for (QWidget* w : std::initializer_list<QWidget*>{m_groupLabel, m_groupName, m_groupRegex}) w->setVisible(group);
    emitSettings();
}

void PTAddSelectionPropertiesActionWidget::emitSettings()
{
    emit settingChanged("Method", m_method->currentText());
    emit settingChanged("GroupName", m_groupName->text());
    emit settingChanged("GroupRegex", m_groupRegex->isChecked());
    emit settingChanged("SelMatchText", m_selMatch->text());
    emit settingChanged("SelRegex", m_selRegex->isChecked());
    emit settingChanged("ExludeBaselines", m_exclude->isChecked());
    emit settingChanged("PropertyName", m_propertyName->text());
    emit settingChanged("PropertyValue", m_propertyValue->text());
}

void PTAddSelectionPropertiesActionWidget::updateFromSettings(QVariantMap settings)
{
    const int i = m_method->findText(settings.value("Method").toString());
    if (i >= 0) m_method->setCurrentIndex(i);
    m_groupName->setText(settings.value("GroupName").toString());
    m_groupRegex->setChecked(PTEditors::yesNo(settings.value("GroupRegex")));
    m_selMatch->setText(settings.value("SelMatchText").toString());
    m_selRegex->setChecked(PTEditors::yesNo(settings.value("SelRegex")));
    m_exclude->setChecked(PTEditors::yesNo(settings.value("ExludeBaselines")));
    m_propertyName->setText(settings.value("PropertyName").toString());
    m_propertyValue->setText(settings.value("PropertyValue").toString());
    emitSettings();
}
