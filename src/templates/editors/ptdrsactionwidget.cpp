#include "ptdrsactionwidget.h"

#include "plugins/pluginmanager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QWidget* placeholder(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("drsSettingsWidget"));
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return w;
}
} // namespace

PTDRSActionWidget::PTDRSActionWidget(QVariantMap, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTDRSActionWidget"));
    resize(400, 300);
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    auto* label = boldLabel(this, "label", "Data reduction scheme:", "PTDRSActionWidget");
    m_drs = new QComboBox(this);
    m_drs->setObjectName(QStringLiteral("drsComboBox"));
    form->addRow(label, m_drs);
    m_layout->addLayout(form);
    m_layout->addWidget(headingRule(this, "line"));
    m_hosted = placeholder(this);
    m_layout->addWidget(m_hosted);
    m_layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(m_drs, &QComboBox::currentTextChanged, this, &PTDRSActionWidget::emitSettings);
    {
        const QSignalBlocker block(m_drs);
        m_drs->addItems(Plugins().drsMetaData().keys());
        m_drs->setCurrentIndex(-1);
    }
}

void PTDRSActionWidget::emitSettings()
{
    emit settingChanged("DRSString", m_drs->currentText());
}

void PTDRSActionWidget::updateFromSettings(QVariantMap settings)
{
    const int i = m_drs->findText(settings.value("DRSString").toString());
    if (i >= 0) m_drs->setCurrentIndex(i);
}

void PTDRSActionWidget::setDRSSettingsWidget(QWidget* widget)
{
    if (widget && widget == m_hosted) return;
    if (!widget) widget = placeholder(this);
    QWidget* old = m_hosted;
    widget->setParent(this);
    if (old) {
        if (QLayoutItem* item = m_layout->replaceWidget(old, widget, Qt::FindChildrenRecursively)) delete item;
        old->hide();
        delete old;
    } else {
        m_layout->insertWidget(2, widget);
    }
    widget->show();
    m_hosted = widget;
}
