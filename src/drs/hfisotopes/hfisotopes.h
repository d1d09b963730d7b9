#pragma once

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class ReferenceMaterial;

// Lu-Hf isotopes of zircon: 176Hf/177Hf, 178Hf/177Hf and 180Hf/177Hf corrected for mass bias (Hf from
// 179/177, Yb from 173/171 or 173/172) and for the 176Yb and 176Lu interferences on mass 176,
// normalised to a reference material through a spline over its selections, optionally with the
// 176Yb/173Yb ratio adjusted so that two groups agree, and with initial ratios and epsilon-Hf at an age.
class HfIsotopes : public DataReductionScheme, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    // What one evaluation of the correction chain works on. The count-rate vectors, the mask and the
    // Yb mass bias lie on the index time; the run owns them all.
    struct CorrectionInputs
    {
        double hfTrue = 0.0;
        const OstrelArray* yb173 = nullptr;
        const OstrelArray* lu175 = nullptr;
        const OstrelArray* hf176 = nullptr;
        const OstrelArray* hf177 = nullptr;
        const OstrelArray* hf178 = nullptr;
        const OstrelArray* hf179 = nullptr;
        const OstrelArray* mask = nullptr;
        const OstrelArray* betaYb = nullptr;
        QSharedPointer<OstrelArray> indexTime;
        QSharedPointer<SelectionGroup> referenceGroup;
        ReferenceMaterial* referenceMaterial = nullptr;
        bool ok176 = true;
        bool ok178 = true;
        bool ok180 = true;
        QStringList optimizationGroups;
        QString mode;
        // Off while the group-spline mode evaluates single pairs: they need neither the group objective
        // nor any channel but the normalised 176Hf/177Hf.
        bool objectiveWanted = true;
    };

    HfIsotopes();
    ~HfIsotopes() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QWidget* PTsettingsWidget() override;

    // One evaluation of the chain with the 176Yb/173Yb vector ybRatio: registers every ratio channel
    // anew and returns the objective (the first optimisation group's mean normalised 176Hf/177Hf less
    // the second's), 0 when none is computed.
    double applyCorrections(CorrectionInputs& in, const OstrelArray& ybRatio);
    // Registers a copy-free channel of the scheme on the index time, replacing one of the same name.
    QSharedPointer<TimeSeriesData> registerChannel(const QString& name, QSharedPointer<OstrelArray> values,
                                                   TimeSeriesData::TimeSeriesType type,
                                                   const QSharedPointer<OstrelArray>& indexTime);

    // Counters of the last run, for diagnostics and benchmarks.
    int evaluationCount() const { return m_evaluations; }
    int registrationCount() const { return m_registrations; }

    // The isotope channel map of the last run (label -> input channel name).
    QMap<QString, QString> isotopeChannels() const { return m_channels; }

    // Bisection of f over offsets in [-0.1, 0.1], at most limit midpoints, stopping below 1e-7; none
    // when |initial| (the value at offset 0 already known) is below it. Returns the midpoint with the
    // smallest |f| among those evaluated and its value; lastEvaluated tells whether f's last call was
    // at that offset. steps counts the completed bisection steps.
    struct Bisection
    {
        double offset = 0.0;
        double value = 0.0;
        bool lastEvaluated = true;
        int steps = 0;
        int evaluations = 0;
    };
    static Bisection bisect(const std::function<double(double)>& f, int limit, double initial);

    // The choices of "Yb63Optimization": "No", "Yes, group average", "Yes, group spline".
    static const QStringList& optimizationModes();

signals:
    void optimizationResult(double offset);

public slots:
    void runDRS() override;

private:
    QWidget* buildSettingsWidget();
    // The reference material and the selection group the settings name; SettingRefused naming the
    // setting and the name when the session holds none of that name.
    ReferenceMaterial* referenceMaterialSetting();
    QSharedPointer<SelectionGroup> namedGroup(const QString& key, const QString& name);
    QSharedPointer<OstrelArray> countRate(const QString& channelName);
    // Fills the Yb mass bias from 173/171 (or 173/172 when there is no 171 channel).
    OstrelArray ytterbiumBias(const OstrelArray& yb173, const OstrelArray& mask);
    // Normalises the ratio channel to the reference material's accepted value; false when it cannot.
    bool normalise(CorrectionInputs& in, const QSharedPointer<TimeSeriesData>& ratio, const QString& accepted,
                   const QString& outputName, QSharedPointer<TimeSeriesData>* made = nullptr);
    double optimiseGroupAverage(CorrectionInputs& in, double yb63, double initial, int limit, int* iterations);
    double optimiseGroupSpline(CorrectionInputs& in, double yb63, int limit);
    void makeAgeCorrection(const OstrelArray& mask, const QSharedPointer<OstrelArray>& indexTime, double age);
    void propagate(bool withAge);

    QMap<QString, QString> m_channels;
    int m_evaluations = 0;
    int m_registrations = 0;
};
