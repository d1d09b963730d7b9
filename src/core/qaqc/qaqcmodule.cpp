/*
 * Keeps the settings, report and messages that QA/QC modules share, while subclasses supply run()
 * and updateReport(). Values are stored in m_settings unchecked; the typed getters and
 * settingRefusals() judge them later against the declarations. These are fetched through the
 * virtual settingDeclarations(), so an override takes part in each reading. A report grows by push
 * calls after clearReport(); the pushes emit nothing, so announcing the finished text with
 * reportChanged is left to the module.
 */
#include "qaqc/qaqcmodule.h"

#include "qaqc/reportpng.h"

#include <QByteArray>

QAQCModule::QAQCModule() : QObject(nullptr)
{
    // Queued connections need these types registered before they can carry them as signal
    // arguments.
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
    // A key the map lacks reads as its declared default, as the module reads it.
    return settingDeclarations().withDefaults(m_settings);
}

void QAQCModule::setSetting(const QString& name, QVariant value)
{
    m_settings.insert(name, value);
    updateReport();
}

// Replaces the whole map: keys left out are dropped and read as their declared defaults.
void QAQCModule::setSettings(const QVariantMap& s)
{
    m_settings = s;
    updateReport();
}

// The first declaration and any value already held win: with "n" at 5, a default of 10 leaves it
// at 5.
void QAQCModule::setDefaultSetting(const QString& name, QVariant value)
{
    // A script declares its settings by giving them defaults: of the default's kind.
    if (!m_declarations.contains(name)) m_declarations.declare(SettingDeclaration::ofDefault(name, value));
    if (!m_settings.contains(name)) m_settings.insert(name, value);
}

void QAQCModule::declareSettings(const SettingDeclarations& declarations)
{
    // A new declaration replaces one of the same key, but a value already held stays, even if the
    // new one refuses it.
    m_declarations.declare(declarations);
    for (const SettingDeclaration& d : declarations.all())
        if (!m_settings.contains(d.key())) m_settings.insert(d.key(), d.defaultValue());
}

SettingDeclarations QAQCModule::settingDeclarations()
{
    return m_declarations;
}

QStringList QAQCModule::settingRefusals()
{
    return settingDeclarations().refusals(m_settings);
}

QString QAQCModule::unusableSettingsMessage()
{
    const QStringList refused = settingRefusals();
    if (refused.isEmpty()) return QString();
    return tr("%1 cannot check with its settings: %2.").arg(settingsOwner(), refused.join(QStringLiteral("; ")));
}

QString QAQCModule::settingsOwner()
{
    return QStringLiteral("The QA/QC module \"%1\"").arg(name());
}

bool QAQCModule::yesNoSetting(const QString& key)
{
    return settingDeclarations().yesNo(m_settings, key, settingsOwner());
}

double QAQCModule::numberSetting(const QString& key)
{
    return settingDeclarations().number(m_settings, key, settingsOwner());
}

int QAQCModule::wholeNumberSetting(const QString& key)
{
    return settingDeclarations().wholeNumber(m_settings, key, settingsOwner());
}

QString QAQCModule::textSetting(const QString& key)
{
    return settingDeclarations().text(m_settings, key, settingsOwner());
}

QVariantList QAQCModule::listSetting(const QString& key)
{
    return settingDeclarations().list(m_settings, key, settingsOwner());
}

QVariantMap QAQCModule::recordSetting(const QString& key)
{
    return settingDeclarations().record(m_settings, key, settingsOwner());
}

QVariant QAQCModule::declaredSetting(const QString& key)
{
    return settingDeclarations().value(m_settings, key, settingsOwner());
}

void QAQCModule::settingsToJson(QJsonObject& json)
{
    json = QJsonObject::fromVariantMap(m_settings);
}

// Earlier values are dropped, not merged, and unlike setSettings() this does not call
// updateReport().
void QAQCModule::loadSettings(const QJsonObject& json)
{
    // JSON has one kind of number: settings read back hold doubles, whatever was stored.
    m_settings.clear();
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        m_settings.insert(it.key(), it->isDouble() ? QVariant(it->toDouble()) : it->toVariant());
}

// Messages and status stay; clearMessages() empties the messages separately.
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

// Kept twice: as a picture inside the HTML and as a pixmap for figures().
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

// The picture is embedded as base64 data, so the report's HTML needs no image file beside it.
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

// Replaces the text alone; figures, messages and status keep their values.
void QAQCModule::invalidateReport()
{
    m_report = tr("This report is blank because a DRS started to run, but failed.");
    emit reportChanged(m_report);
}

#include "moc_qaqcmodule.cpp"
