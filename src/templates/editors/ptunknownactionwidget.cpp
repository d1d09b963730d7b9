#include "ptunknownactionwidget.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTUnknownActionWidget";
}

PTUnknownActionWidget::PTUnknownActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTUnknownActionWidget"));
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_kind = boldLabel(this, "kindLabel", "unknown step kind", kContext);
    m_kind->setWordWrap(true);
    m_kind->setTextFormat(Qt::PlainText);
    m_kind->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_kind);
    layout->addWidget(headingRule(this, "line"));
    layout->addWidget(namedLabel(this, "settingsLabel", "Settings, kept as the template file holds them:", kContext));
    m_settings = new QPlainTextEdit(this);
    m_settings->setObjectName(QStringLiteral("settingsTextEdit"));
    m_settings->setReadOnly(true);
    m_settings->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_settings, 1);
    updateFromSettings(settings);
}

QString PTUnknownActionWidget::reportText() const
{
    return m_kind->text();
}

QString PTUnknownActionWidget::settingsText() const
{
    return m_settings->toPlainText();
}

void PTUnknownActionWidget::updateFromSettings(QVariantMap settings)
{
    m_settings->setPlainText(
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson(QJsonDocument::Indented)));
}

void PTUnknownActionWidget::setReportText(QString text)
{
    m_kind->setText(text);
}
