#pragma once

#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QCPAxisTickerText;
class QCPBars;
class QCPGraph;
class QCPItemLine;
class QCustomPlot;
class SelectionGroup;
class TimeSeriesData;

// The secondary reference-material check: every element of one reference material, measured as an
// unknown in the selection group of the same name, against the material's accepted values. Each
// channel gets its percentage difference, its variation (%RSD) and a detection-limit flag, classified
// against warning and alarm thresholds (defaults or per-channel exceptions).
class RmAccuracyQAQC : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    // What one output channel showed in the last run.
    struct AccuracyRecord
    {
        QString element;
        double measured = 0;
        double accepted = 0;
        double percentDifference = 0;
        double variation = 0;
        double minimum = 0;
        double maximum = 0;
        QString calibrant;
        bool belowLOD = false;
        double acceptedUncertaintyPercent = 0;
    };

    RmAccuracyQAQC();
    ~RmAccuracyQAQC() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QString name() override;

    QMap<QString, AccuracyRecord> records() const { return m_records; }
    // The off-screen plot, made on first use: the plug-in's root object is made wherever the library
    // is loaded, also in processes without a widget application.
    QCustomPlot* plot();

    // Channel order of the figure and the table: by the mass in the name (letters then digits), then
    // by name.
    static bool lessByMass(const QString& r1, const QString& r2);
    // The record keys in that order.
    QStringList sortedKeys() const;

public slots:
    void updateReport() override;
    void run() override;

protected slots:
    bool compareResults(QString r1, QString r2);
    void saveSettingsToFile();
    void loadSettingsFromFile();

private:
    double meanLOD(const QSharedPointer<SelectionGroup>& group, const QSharedPointer<TimeSeriesData>& channel) const;
    void fail(const QString& text);
    // The report and status of a run that could not check anything (m_failure says why).
    void showFailure();
    // The placeholder of a fresh check gives way to a material the session's groups name.
    void chooseSessionMaterial();
    void appendFinding(const QString& text, MessageLevel level);
    // Stores an edited value and, outside a template, runs the check again.
    void storeFromEditor(const QString& key, const QVariant& value);

    QCustomPlot* m_plot = nullptr;
    QCPGraph* m_graph = nullptr;
    QCPBars* m_upperBars = nullptr;
    QCPBars* m_lowerBars = nullptr;
    QCPItemLine* m_alarmUpper = nullptr;
    QCPItemLine* m_alarmLower = nullptr;
    QCPItemLine* m_warningUpper = nullptr;
    QCPItemLine* m_warningLower = nullptr;
    QSharedPointer<QCPAxisTickerText> m_ticker;
    QMap<QString, AccuracyRecord> m_records;
    // Findings the last report update appended to the messages; the next update replaces them.
    int m_findingCount = 0;
    // The material the last run compared, once a run got as far as its records: only then can a
    // report say that there was nothing to compare.
    QString m_compared;
    // Why the last run could not check anything; empty after a run that got to its records. A report
    // updated later says it again and keeps the run's Error.
    QString m_failure;
};
