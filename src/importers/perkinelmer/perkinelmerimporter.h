#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports the text exports of PerkinElmer ICP-MS instruments: the count export (".csv"), the
// count-rate export (".xl") with its time-stamps file (".pex"), and the labelled and unlabelled reports
// (".REP") of several samples.
class PerkinElmerImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    PerkinElmerImporter();

    bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;
    // Reads the file as an unlabelled report.
    void loadNoLabelRepFile();

private:
    void importDelimited(bool countExport, const QString& operation);
    void importReport(bool unlabelledOnly, const QString& labelledOperation, const QString& unlabelledOperation);

    // The time-stamps file that the format test chose for a count-rate export; the import of the same
    // instance reads it.
    QString timeStampsFilePath;
};
