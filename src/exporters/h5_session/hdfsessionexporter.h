#pragma once

#include "exporter/abstractexporter.h"
#include "plugins/plugininterface.h"

#include <QStringList>

#include <QByteArray>

#include <future>
#include <vector>

class H5File;
class H5Group;

// Saves the whole session into one session file. The file is written beside its target and takes
// the target's place only when it is complete, so a failed save leaves an earlier file as it was.
class HDFSessionExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    HDFSessionExporter();

    QObject* create() override;

public slots:
    void exportData() override;

private:
    void writeSession(H5File& file, H5Group& root);
    // The selections' result records as JSON texts, in the selections' order, with the count of
    // results that could not be computed and the first of them.
    struct ResultTexts
    {
        std::vector<QByteArray> texts;
        int failures = 0;
        QString firstFailure;
    };
    // Asks for the associated results here (their functions may be Python), then makes the texts
    // on other threads.
    std::future<ResultTexts> startResults();
    void writeResults(H5Group& root, std::future<ResultTexts>& pending);
    // The groups, files and samples; `results` is started once the groups' texts are made.
    void writeRecords(H5Group& root, std::future<ResultTexts>& results);
    // The channels' values and times, the bulk of the file: the system starts writing them to the
    // disk as they go, so that the closing sync has little left to wait for.
    void writeChannels(H5File& file, H5Group& root);
    void writeSessionRecords(H5Group& root);
    // The reference materials' JSON text and the names of those that could not be written.
    struct MaterialsText
    {
        QString text;
        QStringList failed;
    };
    static MaterialsText materialsText();
    void writeReferenceMaterials(H5Group& root, std::future<MaterialsText>& materials);
    void writePluginStates(H5Group& root);
    void reportFailure(const QString& text);
};
