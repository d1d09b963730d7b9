#pragma once

#include "datareductionscheme/datareductionscheme.h"
#include "panels/tracepanels.h"

#include <QMetaEnum>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class ComboBoxDelegate;
class ExtRefMatExceptionsTableModel;
class QuantificationModelBase;

// What the two trace-element schemes do alike: their settings (the base's map plus the channel
// exceptions), the settings check, and the scheme-page and template panels of their flavour.
class TraceSchemeBase : public DataReductionScheme
{
    Q_OBJECT

public:
    ~TraceSchemeBase() override;

    // The scheme-page panel and the template panel, each new and parentless, owned by the caller.
    Q_INVOKABLE QWidget* settingsWidget() override;
    Q_INVOKABLE QWidget* PTsettingsWidget() override;
    bool settingsValid() override;

    // The base's map with the channel exceptions under "exceptions".
    Q_INVOKABLE QVariantMap settings() override;
    // "exceptions" merges its entries into the channel exceptions (entries not named stay); any other
    // key is stored in the map and handed to the session.
    Q_INVOKABLE void setSetting(QString name, QVariant value) override;
    // Replaces the map; an "exceptions" entry replaces the channel exceptions as a whole. An index or
    // mask channel that is the session's first input channel, as a run stores it when nobody chose
    // it, goes on following the session.
    void restoreSettings(const QVariantMap& settings) override;
    // The declarations as made, the index and mask channels with the session's first input channel
    // as it is now for their default.
    SettingDeclarations settingDeclarations() override;

protected:
    // outputUnits: the scheme's enumeration of the units offered for internal-standard values.
    // Declares the settings both schemes read (TraceSchemeCommon::sharedDeclarations); each scheme
    // declares its own after.
    TraceSchemeBase(const QString& name, TracePanels::Flavour flavour, const QMetaEnum& outputUnits);

    // The internal-standards table of the scheme-page panel, each scheme's own.
    virtual QuantificationModelBase* newQuantificationModel(QObject* parent) = 0;

    // The material a name setting names ("DefaultRefMat"): empty for none. A name the session's
    // reference materials do not hold ends the run naming the setting and the name.
    QString materialSetting(const QString& key);
    // The channel exceptions as declared, each channel name with the material that calibrates it in
    // place of the default. A material the session does not hold ends the run naming it; an
    // exception for a channel the session does not hold is named in a warning and used by nothing.
    QVariantMap exceptionsSetting();

private:
    TracePanels::SettingsAccess panelAccess();
    // The copy of the exceptions in the settings map made equal to the exceptions.
    void holdExceptions();
    // "The scheme "…"", as the messages about its settings name it.
    QString owner() const;

    // Channel name -> the reference material that calibrates it instead of the chosen standard. The
    // settings map holds a copy under "exceptions", so that they are read and checked as declared.
    QVariantMap m_exceptions;
    const TracePanels::Flavour m_flavour;
    const QMetaEnum m_outputUnits;
    // Kept for the template panel last built: the exceptions table and its material editor.
    QPointer<ExtRefMatExceptionsTableModel> m_exceptionsModel;
    QPointer<ComboBoxDelegate> m_exceptionsDelegate;
    // The session the scheme was made in, while it lasts: the defaults that follow its channels.
    QPointer<DataManager> m_session;
};
