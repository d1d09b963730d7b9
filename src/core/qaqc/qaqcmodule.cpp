#include "qaqc/qaqcmodule.h"

#include "qaqc/reportpng.h"

#include <QByteArray>

QAQCModule::QAQCModule() : QObject(nullptr)
{
    qRegisterMetaType<QAQCModule::QAQCMessage>("QAQCModule::QAQCMessage");
    qRegisterMetaType<QAQCModule::Status>("QAQCModule::Status");
}

QAQCModule::~QAQCModule() = default;

QWidget* QAQCModule::PTsettingsWidget()
{
    return settingsWidget();
}

QVariantMap QAQCModule::settings()
{
    return m_settings;
}

void QAQCModule::setSetting(const QString& name, QVariant value)
{
    m_settings.insert(name, value);
    updateReport();
}

void QAQCModule::setSettings(const QVariantMap& s)
{
    m_settings = s;
    updateReport();
}

void QAQCModule::setDefaultSetting(const QString& name, QVariant value)
{
    if (!m_settings.contains(name)) m_settings.insert(name, value);
}

void QAQCModule::settingsToJson(QJsonObject& json)
{
    json = QJsonObject::fromVariantMap(m_settings);
}

void QAQCModule::loadSettings(const QJsonObject& json)
{
    // JSON has one kind of number: settings read back hold doubles, whatever was stored.
    m_settings.clear();
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        m_settings.insert(it.key(), it->isDouble() ? QVariant(it->toDouble()) : it->toVariant());
}

void QAQCModule::clearReport()
{
    m_report.clear();
    m_figures.clear();
    emit reportChanged(m_report);
}

void QAQCModule::pushHtml(const QString& html)
{
    m_report += html;
}

void QAQCModule::pushText(const QString& text)
{
    m_report += text.toHtmlEscaped();
}

void QAQCModule::pushFigure(const QPixmap& fig)
{
    appendPng(fig.toImage());
    m_figures.append(fig);
}

void QAQCModule::pushImage(const QImage& img)
{
    appendPng(img);
    m_figures.append(QPixmap::fromImage(img));
}

void QAQCModule::appendPng(const QImage& image)
{
    const QByteArray png = reportPng(image);
    m_report += QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64()) +
                QStringLiteral("\"/>");
}

void QAQCModule::clearMessages()
{
    m_messages.clear();
}

void QAQCModule::invalidateReport()
{
    m_report = tr("This report is blank because a DRS started to run, but failed.");
    emit reportChanged(m_report);
}

#include "moc_qaqcmodule.cpp"
