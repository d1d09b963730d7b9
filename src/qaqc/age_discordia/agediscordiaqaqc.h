#pragma once

#include "plugins/plugininterface.h"
#include "python/ages.h"
#include "qaqc/qaqcmodule.h"

#include <QList>

// The discordia age check: a discordia line through one selection group's final U-Pb ratios
// (optionally anchored at a common-lead 207Pb/206Pb), its upper and lower intercept ages, and a pass
// when either lies within the allowed difference of the accepted "Age" of the material of the
// group's name.
class AgeDiscordiaQAQC : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    AgeDiscordiaQAQC();
    ~AgeDiscordiaQAQC() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QString name() override;

    // The last fit (NaN before the first and after a failed one) and its rows, anchor included.
    const OstrelHelpers::DiscordiaAgeData& result() const { return m_result; }
    const QList<OstrelHelpers::CorrelatedData2D>& points() const { return m_points; }

    // The group checked, kept in the settings when the check runs.

public slots:
    void updateReport() override;
    void run() override;

private:
    void store(const QString& key, const QVariant& value);
    // "Upper: …"-style texts of the kept intercepts.
    QString upperText() const;
    QString lowerText() const;
    // The fit's MSWD and number of points.
    QString fitText() const;

    OstrelHelpers::DiscordiaAgeData m_result;
    QList<OstrelHelpers::CorrelatedData2D> m_points;
};
