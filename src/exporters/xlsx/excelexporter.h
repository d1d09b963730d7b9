#pragma once

#include "exporter/abstractexporter.h"
#include "exporter/reportfigures.h"
#include "plugins/plugininterface.h"

// Writes one export to an .xlsx workbook: the imported files, the scheme settings, the reference
// materials, the result table with its group statistics and reference values, the message log and
// the works to cite, one sheet each.
class ExcelExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ExcelExporter();

    QObject* create() override;

public slots:
    // One run. Never throws: a failure is logged with the section it happened in, the run ends
    // with failed() set and one finished(), and no file is written.
    void exportData() override;

protected:
    // Turns the QA/QC figures into PNG bytes while the run is still on the calling thread: pixmaps
    // may only be read there.
    void prepareRun() override;

private:
    void run(QString& section);

    RunFigures m_figures;
};
