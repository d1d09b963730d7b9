#include "ptpauseactionwidget.h"

#include "../pteditor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLineEdit>

PTPauseActionWidget::PTPauseActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTPauseActionWidget"));
    resize(560, 323);
    auto* form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_show = new QCheckBox(QCoreApplication::translate("PTPauseActionWidget", "Show message?"), this);
    m_show->setObjectName(QStringLiteral("showMsgCheckBox"));
    m_message = new QLineEdit(this);
    m_message->setObjectName(QStringLiteral("msgLineEdit"));
    m_message->setClearButtonEnabled(true);
    m_message->setPlaceholderText(QCoreApplication::translate("PTPauseActionWidget", "Check your selections and results now."));
    form->addRow(m_show, m_message);
    updateFromSettings(settings);
    connect(m_show, &QCheckBox::clicked, this, &PTPauseActionWidget::emitSettings);
    connect(m_message, &QLineEdit::textEdited, this, &PTPauseActionWidget::emitSettings);
}

void PTPauseActionWidget::emitSettings()
{
    emit settingChanged("ShowMessage", m_show->isChecked());
    emit settingChanged("Message", m_message->text());
}

void PTPauseActionWidget::updateFromSettings(QVariantMap settings)
{
    m_show->setChecked(PTEditors::yesNo(settings.value("ShowMessage")));
    m_message->setText(settings.value("Message").toString());
}
