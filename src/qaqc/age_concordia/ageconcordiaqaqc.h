#pragma once

#include "plugins/plugininterface.h"
#include "python/ages.h"
#include "qaqc/qaqcmodule.h"

// The concordia age check: the concordia age of one selection group's final U-Pb ratios against the
// accepted "Age" of the reference material of the same name, with a concordia diagram of every
// selection's error ellipse and of the age's.
class AgeConcordiaQAQC : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    AgeConcordiaQAQC();
    ~AgeConcordiaQAQC() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QString name() override;

    // The last calculation; NaN and no points before the first and after a failed one.
    const OstrelHelpers::ConcordiaAgeData& result() const { return m_result; }

    // The group checked, kept in the settings when the check runs.

public slots:
    void updateReport() override;
    void run() override;

private:
    void store(const QString& key, const QVariant& value);

    OstrelHelpers::ConcordiaAgeData m_result;
};
