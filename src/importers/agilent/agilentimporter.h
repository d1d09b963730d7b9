#pragma once

#include "agilentformat.h"
#include "importer/shippedimporter.h"

// Imports the comma-separated export of Agilent ICP-MS software (English, Chinese and Japanese), with
// the batch XML of its data folder when it lies there.
class AgilentImporter : public ShippedImporter<AgilentImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)
    // Its import reads the file and the batch XML and touches the session only at the hand-off, so a
    // batch may parse its files on other threads ahead of their turn.
    Q_CLASSINFO("parsesAhead", "true")

public:
    AgilentImporter();

    bool correctFormat() override;
    // The file's acquisition line ("Acquired      : Oct 29 2015  03:06:01 pm using ..."), which the
    // date layout the user chooses reads; empty when the file has none. The import actions show it with
    // their question about the layout.
    Q_INVOKABLE QString dateStampLine() const;
    // The time stamp of that line as the import converts it with the layout ("Oct 29 2015 03:06:01
    // pm"), by which the question preselects a layout that reads it; empty when the line has none.
    Q_INVOKABLE QString dateStamp() const;

    // Whether the batch XML of the file's data folder was loaded into the importer's XML metadata.
    bool getXMLMetadata();
    // The start time of the CSV's acquisition or printing line (by the option); throws the failure.
    QDateTime getDateTimeFromCSV(const DelimitedTextReader& reader, const QString& option);

public slots:
    void importData() override;

private:
    QString m_firstLine;
    AgilentFormat::XmlMetadata m_xml;
};
