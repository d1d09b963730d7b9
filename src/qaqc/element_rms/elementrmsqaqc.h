#pragma once

#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <QMap>
#include <QString>

class QCustomPlot;

// The element check: one element (an output channel in ppm) across every reference material whose
// name contains the name of a selection group: a box of the group's selection results beside the
// material's accepted value, and per material the mean, accepted value, difference, variation and
// range. It judges nothing: a completed run that found values to show ends with Success; one that
// found none for some groups names them in a warning, and one that found none at all is an error.
class ElementRmsQAQC : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    struct ElementCheckRow
    {
        QString referenceMaterial;
        QString channel;
        double measured = 0;
        double accepted = 0;
        double variation = 0;
        double minimum = 0;
        double maximum = 0;
        double difference = 0;
    };

    ElementRmsQAQC();
    ~ElementRmsQAQC() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QString name() override;
    // It shows values and does not judge them.
    bool judges() const override { return false; }

    QMap<QString, ElementCheckRow> rows() const { return m_rows; }
    // The off-screen plot, made on first use (see the accuracy check).
    QCustomPlot* plot();

public slots:
    void updateReport() override;
    void run() override;

private:
    // The channel a run checks and the panel shows: the one named, else the first one the panel lists.
    QString checkedChannel();
    void fail(const QString& text);

    QCustomPlot* m_plot = nullptr;
    QMap<QString, ElementCheckRow> m_rows;
};
