#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports the ".FIN2" export of Thermo Element and Neptune instruments, with the dwell times of the
// ".FIN" method file beside it.
class ThermoElementImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ThermoElementImporter();

    bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;

private:
    void loadDwellTimes(const QString& dataFile);
};
