#pragma once

#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <QSharedPointer>
#include <QVector>

#include <map>
#include <utility>

class QCustomPlot;
class Selection;
class TimeSeriesData;

// The z-score check: for every selection of one reference-material group and every output channel,
// how far the selection's result lies from the certified value of the material of the same name, in
// units of that value's uncertainty. Plotted against the warning and alarm tolerances; the values
// beyond the warning tolerance are tabulated.
class ZScoresQAQC : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    using Key = std::pair<QSharedPointer<Selection>, QSharedPointer<TimeSeriesData>>;
    // Pairs ordered by the identity of the selection object, then of the channel object.
    struct KeyLess
    {
        bool operator()(const Key& a, const Key& b) const
        {
            return std::make_pair(a.first.data(), a.second.data()) < std::make_pair(b.first.data(), b.second.data());
        }
    };
    using ZScores = std::map<Key, double, KeyLess>;

    ZScoresQAQC();
    ~ZScoresQAQC() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QString name() override;

    const ZScores& zScores() const { return m_zScores; }
    // The off-screen plot, made on first use (see the accuracy check).
    QCustomPlot* plot();

public slots:
    void updateReport() override;
    void run() override;

private:
    // The group a run checks and the panel shows: the one named, else the session's reference-material
    // group.
    QString checkedGroup();
    void storeFromEditor(const QString& key, const QVariant& value);

    QCustomPlot* m_plot = nullptr;
    ZScores m_zScores;
    // The pairs in the order the run scored them (the group's selections, each over the output
    // channels): the report lists them so, the same on every run.
    QVector<Key> m_scored;
};
