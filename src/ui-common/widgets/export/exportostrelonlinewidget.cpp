/*
 * Shows one centred notice that fills the widget and puts its text in again when the interface
 * language changes; it exports nothing.
 */
#include "widgets/export/exportostrelonlinewidget.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

ExportOstrelOnlineWidget::ExportOstrelOnlineWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ExportOstrelOnlineWidget"));
    resize(791, 511);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_10"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    QFont f = m_label->font();
    f.setPointSize(24);
    m_label->setFont(f);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(tr("Coming Soon!"));
    layout->addWidget(m_label);
}

void ExportOstrelOnlineWidget::changeEvent(QEvent* event)
{
    // The constructor translates the text only once, so a language chosen later reaches the label
    // here.
    if (event->type() == QEvent::LanguageChange) m_label->setText(tr("Coming Soon!"));
    QWidget::changeEvent(event);
}
