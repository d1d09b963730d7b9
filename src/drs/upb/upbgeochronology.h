#pragma once

#include "downhole/downholefit.h"
#include "ostreltypes.h"
#include "plugins/plugininterface.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "scheme/upbschemebase.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <mutex>

class QCPGraph;

// U-(Th)-Pb dating with down-hole fractionation corrections. Stage 1 (runDRS) finds the isotopes by
// mass, subtracts baselines and makes the raw ratios and ages, then compiles the down-hole profile
// of each ratio over the primary reference material; the user reviews the fits, and stage 2
// (continueAfterDownholeFit) divides the fitted trends out, corrects drift against the reference
// material and makes the final ratios and ages, the error correlations, approximate concentrations
// and propagated uncertainties. A run from a processing template fits automatically and does both
// stages at once.
//
// The fit records are shared by the stages and the review: nothing locks them, and the review works
// on them only between the two stages of an interactive run.
class UPbGeochronology : public UPbSchemeBase, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    enum FitRatio { Pb206_U238 = 0, Pb207_U235 = 1, Pb208_Th232 = 2 };
    Q_ENUM(FitRatio)
    enum FitFunction {
        Linear = DownholeFit::Linear,
        Exponential = DownholeFit::Exponential,
        ExponentialWithLinear = DownholeFit::ExponentialWithLinear,
        DoubleExponential = DownholeFit::DoubleExponential,
        SmoothedCubicSpline = DownholeFit::SmoothedCubicSpline,
        RunningMedian = DownholeFit::RunningMedian,
        None = DownholeFit::None
    };
    Q_ENUM(FitFunction)

    Q_INVOKABLE UPbGeochronology();
    ~UPbGeochronology() override;

    QObject* create() override { return OstrelPlugin::newInstance<UPbGeochronology>(); }

    // The settings page (a new page without parent each time; the caller owns it) and its template
    // variant with the fit crops and a typed index channel.
    Q_INVOKABLE QWidget* settingsWidget() override;
    Q_INVOKABLE QWidget* PTsettingsWidget() override;
    Q_INVOKABLE void registerAssociatedResults() override;

    // 207Pb/206Pb ages in years, read from the lookup built from the current "238U/235U", "l238" and
    // "l235"; NaN for NaN and for ratios outside the lookup.
    Q_INVOKABLE double ageFrom76Ratio(double r);
    Q_INVOKABLE OstrelArray ageFrom76Ratio(OstrelArray r);

    // The display name of a ratio ("²⁰⁶Pb/²³⁸U", …).
    static QString ratioDisplayName(FitRatio r);
    // The fit type of a display name ("Exponential with linear", …); Exponential for another text,
    // known false.
    static FitFunction fitFunctionFromText(const QString& text, bool* known = nullptr);
    // The fit type "DefaultFitType" names, as its declaration reads it; Exponential, with the reason
    // in *refusal, for a held value the declaration refuses (which no run takes).
    FitFunction defaultFitType(QString* refusal = nullptr);

    // One record per ratio; all three exist from construction on.
    QMap<FitRatio, FitRecord> fitRecords;
    // Isotope key ("Pb206", …) to the name of the input channel found for it by the last run.
    QMap<QString, QString> channelNames;
    // Whether the 208Pb/232Th work is done; set again at the start of each run.
    bool calculatePb208Th232 = true;
    // The 207Pb/206Pb age lookup: ages in years and the radiogenic 207Pb/206Pb at each.
    OstrelArray ageGrid;
    OstrelArray ratio76Grid;
    // Whether the last down-hole compilation of a ratio succeeded.
    QHash<FitRatio, bool> downholeCompiled;
    // The fit curve on the review page's plot (owned by the plot); null while there is no page.
    QCPGraph* fitGraph = nullptr;

signals:
    void downholeSignal(QSharedPointer<Selection> selection, OstrelArray time, OstrelArray data,
                        UPbGeochronology::FitRatio r);
    void downholeMean(OstrelArray time, OstrelArray data, UPbGeochronology::FitRatio r);
    void downholeFit(OstrelArray time, OstrelArray data, UPbGeochronology::FitRatio r);
    void stage1Complete();
    void stage2Complete();

public slots:
    void runDRS() override;
    void continueAfterDownholeFit();
    void autoDownholeFit(UPbGeochronology::FitRatio r);

private slots:
    void makeRawRatioAndAge(QString num, QString den, double l);
    void doDownhole(QSharedPointer<TimeSeriesData> ratio, QSharedPointer<SelectionGroup> group,
                    UPbGeochronology::FitRatio r);

private:
    struct AgeLookup
    {
        double u = 0.0;
        double l238 = 0.0;
        double l235 = 0.0;
        OstrelArray ages;   // as built, ascending
        OstrelArray ratios; // as built
        // The finite pairs by ascending ratio, one per distinct ratio.
        OstrelArray sortedRatios;
        OstrelArray sortedAges;
    };

    // Handlers of the down-hole signals (direct connections: they run in the emitting thread).
    void storeDownholeSignal(QSharedPointer<Selection> selection, OstrelArray time, OstrelArray data, FitRatio r);
    void storeDownholeMean(OstrelArray time, OstrelArray data, FitRatio r);
    void storeDownholeFit(OstrelArray time, OstrelArray data, FitRatio r);

    void resetFitRecord(FitRatio r);
    // A template run: restores the stored fits and applies the crops and the default fit type.
    void prepareRecordsForTemplateRun();

    // The lookup for the current constants, rebuilt when they changed.
    std::shared_ptr<const AgeLookup> ageLookup();
    static std::shared_ptr<const AgeLookup> buildAgeLookup(double u, double l238, double l235);
    static OstrelArray interpolateAges(const AgeLookup& lookup, const OstrelArray& r);

    const QMap<QString, QString>& isotopeChannelMap() const override { return channelNames; }
    Category debugCategory() const override;
    // The 207Pb/206Pb age channel of the ratio channel, from the lookup.
    QSharedPointer<TimeSeriesData> registerPb76Age(const QString& ratioName, TimeSeriesData::TimeSeriesType type,
                                                   const AgeLookup& lookup, const OstrelArray& ratio);

    // Stage 2 pieces.
    void downholeCorrect(FitRatio r);
    void driftCorrect(FitRatio r);

    std::shared_ptr<const AgeLookup> m_lookup;
    std::mutex m_lookupMutex;
};
