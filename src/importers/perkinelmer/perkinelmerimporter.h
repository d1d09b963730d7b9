#pragma once

#include "importer/shippedimporter.h"

// Imports the text exports of PerkinElmer ICP-MS instruments: the count export (".csv"), the
// count-rate export (".xl") with its time-stamps file (".pex"), and the labelled and unlabelled reports
// (".REP") of several samples.
class PerkinElmerImporter : public ShippedImporter<PerkinElmerImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    PerkinElmerImporter();

    bool correctFormat() override;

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
