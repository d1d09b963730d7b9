#include "ptmoveselectionsactionwidget.h"

#include "../pteditor.h"
#include "../ptaction.h"

#include "datamanager/datamanager.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTMoveSelectionsActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    PTEditorWidget::addStoredItems(c, items, kContext);
    return c;
}
QStringList rmNames()
{
    ReferenceMaterialManager* rms = Session().RMs();
    return rms ? rms->referenceMaterialNames() : QStringList();
}
} // namespace

PTMoveSelectionsActionWidget::PTMoveSelectionsActionWidget(QVariantMap, QWidget* parent)
    : PTEditorWidget(parent)
{
    const int type = PTAction::MoveSelections;
    setObjectName(QStringLiteral("PTMoveSelectionsActionWidget"));
    resize(584, 466);
    auto* top = new QVBoxLayout(this);
    auto* first = new QFormLayout;
    auto* methodLabel = boldLabel(this, "methodLabel", "Method: ", kContext);
    m_method = combo(this, "methodComboBox", layoutItems(type, "Method"), false);
    first->addRow(methodLabel, m_method);
    top->addLayout(first);
    top->addWidget(headingRule(this, "line"));
    auto* form = new QFormLayout;
    m_from = combo(this, "fromComboBox", {}, true);
    form->addRow(label(this, "fromLabel", "From group: "), m_from);
    m_to = combo(this, "toComboBox", {}, true);
    form->addRow(label(this, "toLabel", "To group:"), m_to);
    m_channelLabel = label(this, "channelLabel", "Channel name: ");
    m_channel = combo(this, "channelComboBox", {}, true);
    form->addRow(m_channelLabel, m_channel);
    m_logicLabel = label(this, "logicLabel", "Logic: ");
    m_logic = combo(this, "logicComboBox", layoutItems(type, "Logic"), false);
    form->addRow(m_logicLabel, m_logic);
    m_propertyLabel = label(this, "propertyLabel", "Property name: ");
    m_property = new QLineEdit(this);
    m_property->setObjectName(QStringLiteral("propertyLineEdit"));
    form->addRow(m_propertyLabel, m_property);
    m_propertyLogicLabel = label(this, "propertyLogicLabel", "Logic: ");
    m_propertyLogic = combo(this, "propertyLogicComboBox", layoutItems(type, "PropertyLogic"), false);
    form->addRow(m_propertyLogicLabel, m_propertyLogic);
    m_value = new QLineEdit(QStringLiteral("0"), this);
    m_value->setObjectName(QStringLiteral("moveValueLineEdit"));
    form->addRow(label(this, "moveValueLabel", "Move value: "), m_value);
    m_preserve = new QCheckBox(QCoreApplication::translate(kContext, "Preserve original selections"), this);
    m_preserve->setObjectName(QStringLiteral("preserveCheckBox"));
    form->addRow(QString(), m_preserve);
    top->addLayout(form);
    top->addStretch();

    connect(m_method, &QComboBox::currentTextChanged, this, [this] { methodChanged(storedText(m_method)); });
    const QStringList groups = Session().data()->selectionGroupNames() + rmNames();
    m_to->addItems(groups);
    m_from->addItems(groups);
    for (QComboBox* c : {m_method, m_to, m_from, m_channel, m_logic, m_propertyLogic})
        connect(c, &QComboBox::currentTextChanged, this, &PTMoveSelectionsActionWidget::emitSettings);
    connect(m_property, &QLineEdit::textChanged, this, &PTMoveSelectionsActionWidget::emitSettings);
    connect(m_value, &QLineEdit::textChanged, this, &PTMoveSelectionsActionWidget::emitSettings);
    connect(m_preserve, &QCheckBox::toggled, this, &PTMoveSelectionsActionWidget::emitSettings);
    DataManager* data = Session().data();
    connect(data, &DataManager::selectionGroupsChanged, this, &PTMoveSelectionsActionWidget::updateGroups);
    updateGroups();
    connect(data, &DataManager::dataChanged, this, &PTMoveSelectionsActionWidget::updateChannels);
    updateChannels();
    m_method->setCurrentIndex(0);
    methodChanged(storedText(m_method));
}

QStringList PTMoveSelectionsActionWidget::reportedKeys() const
{
    return {"Method", "ToGroup", "FromGroup", "Channel", "Logic", "PropertyLogic", "Property", "MoveValue", "Preserve"};
}

void PTMoveSelectionsActionWidget::methodChanged(const QString& method)
{
    const QList<QWidget*> channelRows{m_channel, m_logic, m_channelLabel, m_logicLabel};
    const QList<QWidget*> propertyRows{m_property, m_propertyLogic, m_propertyLabel, m_propertyLogicLabel};
    const bool channel = method.contains(QLatin1String("Channel"));
    for (QWidget* w : channelRows) w->setVisible(channel);
    for (QWidget* w : propertyRows) w->setVisible(!channel);
    if (!channel && method.contains(QLatin1String("Duration"))) {
        m_property->hide();
        m_propertyLabel->hide();
    }
}

void PTMoveSelectionsActionWidget::updateGroups()
{
    const QString from = m_from->currentText();
    const QString to = m_to->currentText();
    QStringList names = Session().data()->selectionGroupNames();
    names.removeAll(QStringLiteral("Baseline"));
    m_from->clear();
    m_to->clear();
    m_from->addItems(names);
    m_to->addItems(names);
    const QStringList rms = rmNames();
    m_from->addItems(rms);
    m_to->addItems(rms);
    m_from->setEditText(from);
    m_to->setEditText(to);
}

void PTMoveSelectionsActionWidget::updateChannels()
{
    const QStringList names = Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    if (names.isEmpty()) return;
    const QString current = m_channel->currentText();
    m_channel->clear();
    m_channel->addItems(names);
    m_channel->setEditText(current);
}

void PTMoveSelectionsActionWidget::emitSettings()
{
    emit settingChanged("Method", storedText(m_method));
    emit settingChanged("ToGroup", m_to->currentText());
    emit settingChanged("FromGroup", m_from->currentText());
    emit settingChanged("Channel", m_channel->currentText());
    emit settingChanged("Logic", storedText(m_logic));
    emit settingChanged("PropertyLogic", storedText(m_propertyLogic));
    emit settingChanged("Property", m_property->text());
    emit settingChanged("MoveValue", m_value->text());
    emit settingChanged("Preserve", m_preserve->isChecked());
}

void PTMoveSelectionsActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_method, settings.value("Method").toString());
    m_to->setEditText(settings.value("ToGroup").toString());
    m_from->setEditText(settings.value("FromGroup").toString());
    m_channel->setEditText(settings.value("Channel").toString());
    selectStored(m_logic, settings.value("Logic").toString());
    selectStored(m_propertyLogic, settings.value("PropertyLogic").toString());
    m_property->setText(settings.value("Property").toString());
    // A value the map leaves out reads as 0, as a number left out does: the control keeps what it shows.
    if (settings.contains("MoveValue")) m_value->setText(settings.value("MoveValue").toString());
    m_preserve->setChecked(PTEditors::yesNo(settings.value("Preserve")));
}
