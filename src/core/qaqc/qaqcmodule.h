#pragma once

#include "helpers/settingdeclaration.h"
#include "ostrelcore_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

class QWidget;

// Base of every QA/QC module: a check run after a reduction that compares results with accepted
// values. Holds the HTML report with its figures, the messages, the settings, the status of the last
// run and the enabled and template flags.
class OSTREL_CORE_EXPORT QAQCModule : public QObject
{
    Q_OBJECT
public:
    enum Status { NotRun = 0, Success = 1, SuccessWithWarnings = 2, SuccessWithAlerts = 3, Error = 4 };
    Q_ENUM(Status)
    enum MessageLevel { InformationMessage = 0, WarningMessage = 1, AlertMessage = 2, ErrorMessage = 3 };
    Q_ENUM(MessageLevel)

    struct QAQCMessage
    {
        QSharedPointer<TimeSeriesData> channel;
        QSharedPointer<Selection> selection;
        QSharedPointer<SelectionGroup> group;
        QString text;
        MessageLevel level = InformationMessage;
        QDateTime time = QDateTime::currentDateTime();
    };

    QAQCModule();
    ~QAQCModule() override;

    virtual QWidget* settingsWidget() = 0;
    virtual QWidget* PTsettingsWidget();
    virtual QString name() = 0;
    // Whether the module judges the values it checks (passes or fails them); one that only shows
    // them says so instead of saying that it passed.
    virtual bool judges() const { return true; }
    Q_INVOKABLE virtual QVariantMap settings();
    Q_INVOKABLE virtual void setSetting(const QString& name, QVariant value);
    Q_INVOKABLE virtual void setSettings(const QVariantMap& s);
    Q_INVOKABLE virtual void setDefaultSetting(const QString& name, QVariant value);
    virtual void settingsToJson(QJsonObject& json);
    virtual void loadSettings(const QJsonObject& json);

    // Every setting the module reads, declared once where it is made (kind, choices or range and unit,
    // default). Every road that gives the module settings reads them through these, and the module
    // reads its map through them; a module that learns its settings late (a script's) makes them
    // known when they are asked for.
    virtual SettingDeclarations settingDeclarations();
    // Why the settings as held cannot be used, one clause per refused value; empty when they can.
    QStringList settingRefusals();
    // The same as a finding: "The QA/QC module "…" cannot check with its settings: the setting "…" is
    // "…", which …." Empty when they can be used.
    QString unusableSettingsMessage();
    // The settings as the module reads them, each through its declaration (an absent key reads as its
    // default); a refused value, or a key the module does not declare, throws SettingRefused naming
    // the module, the key and the value.
    bool yesNoSetting(const QString& key);
    double numberSetting(const QString& key);
    int wholeNumberSetting(const QString& key);
    QString textSetting(const QString& key);
    QVariantList listSetting(const QString& key);
    QVariantMap recordSetting(const QString& key);
    QVariant declaredSetting(const QString& key);
    // "The QA/QC module "…"", as messages about its settings name it.
    QString settingsOwner();

    QString html() const { return m_report; }
    QList<QPixmap> figures() const { return m_figures; }
    QList<QAQCMessage> messages() const { return m_messages; }
    Status status() const { return m_status; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isPTAction() const { return m_ptAction; }
    void setPTAction(bool ptAction) { m_ptAction = ptAction; }

    Q_INVOKABLE void clearReport();
    // Appends HTML as it is: modules build their markup with it.
    Q_INVOKABLE void pushHtml(const QString& html);
    // Appends plain text (names and values from data or files), escaped for HTML.
    Q_INVOKABLE void pushText(const QString& text);
    Q_INVOKABLE void pushFigure(const QPixmap& fig);
    Q_INVOKABLE void pushImage(const QImage& img);

public slots:
    void clearMessages();
    void invalidateReport();
    virtual void updateReport() = 0;
    virtual void run() = 0;

signals:
    void reportChanged(QString html);
    void message(QAQCModule::QAQCMessage message);
    void finished(QAQCModule::Status s);

protected:
    // Declares settings: each is added to the declarations (one of the same key replaced) and its
    // default to the map where the map lacks the key.
    void declareSettings(const SettingDeclarations& declarations);
    SettingDeclarations m_declarations;

    QString m_report;
    QList<QAQCMessage> m_messages;
    QVariantMap m_settings;
    Status m_status = NotRun;
    bool m_enabled = false;
    bool m_ptAction = false;
    QList<QPixmap> m_figures;

private:
    void appendPng(const QImage& image);
};

Q_DECLARE_METATYPE(QAQCModule::QAQCMessage)
