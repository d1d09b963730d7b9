#pragma once

#include "exporter/abstractexporter.h"
#include "exporter/reportfigures.h"
#include "plugins/plugininterface.h"

// Writes one export as a comma-separated text file: the result table with its group statistics and
// reference values, then the imported files, scheme settings, reference materials, the log, the
// QA/QC reports (their figures as PNG files beside it) and the works to cite; optionally one text
// file per selection with its time series, in a folder per group.
class TextExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TextExporter();

    QObject* create() override;

public slots:
    // One run. Never throws: a failure is logged with the step it happened in, the run ends with
    // failed() set and one finished(), and the main file is written whole or not at all.
    void exportData() override;

protected:
    void prepareRun() override;

private:
    void run(QString& step);

    RunFigures m_figures;
};
