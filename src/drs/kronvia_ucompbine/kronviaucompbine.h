#pragma once

#include "downhole/downholefit.h"
#include "kronviamodel.h"
#include "ostreltypes.h"
#include "plugins/plugininterface.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "scheme/upbschemebase.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>

#include <set>

class QCPAxisRect;
class QCPBars;
class QCPGraph;
class QCPLegend;
class QCustomPlot;

// The down-hole fit record of one ratio: the fit type and window the user chose, the fitted
// parameters, the ratio inside each reference-material selection, the mean profile and the curve.
// The choices and parameters (all parameters 0 at first) are those every U-Pb scheme's record keeps.
struct KronviaFitRecord : public DownholeFitChoices
{
    KronviaFitRecord() : DownholeFitChoices(0.0) {}

    QList<QPair<OstrelArray, OstrelArray>> selectionProfiles;
    OstrelArray profileValues;
    OstrelArray profileTime;
    OstrelArray fitValues;
    OstrelArray fitTime;

    // Empties the profiles and curves; the choices and parameters stay.
    void clearData();
    // The ten scalar fields from a map; absent entries read as false or 0, a "fitFunction" that is
    // not a number nor a FitFunction reads as 0 (Linear).
    void fromMap(const QVariantMap& map);
};

// U-(Th)-Pb dating by laser ablation with down-hole fractionation corrections and common-Pb removal
// from the primary reference material. Stage one (runDRS) finds the isotopes by mass, subtracts
// baselines, corrects 207Pb for mass bias against a Pb-Pb reference (the F76 factor), removes common
// lead from the reference-material selections by the 204, 207 or 208 method (the file's composition
// or the Stacey-Kramers model at the material's age), makes the raw ratios and ages and compiles
// the down-hole profiles; the user reviews one fit page per ratio and stage two
// (continueAfterDownholeFit) divides the fits out, corrects drift and makes the final ratios, ages,
// correlations, concentrations and propagated uncertainties. A processing-template run fits
// automatically and does both stages at once.
//
// The fit records and the settings map are shared by the stages and the settings widget: the widget
// edits them only while no stage runs.
class KronviaUComPbine : public UPbSchemeBase, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    enum UPbRatio {
        Pb206_U238 = 0,
        Pb207_U235 = 1,
        Pb208_Th232 = 2,
        Pb207_Pb206 = 3,
        SKPb206_Pb204 = 4,
        SKPb207_Pb204 = 5,
        SKPb208_Pb204 = 6,
        SKPb207_Pb206 = 7
    };
    Q_ENUM(UPbRatio)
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

    Q_INVOKABLE KronviaUComPbine();
    ~KronviaUComPbine() override;

    QObject* create() override { return OstrelPlugin::newInstance<KronviaUComPbine>(); }

    Q_INVOKABLE QWidget* settingsWidget() override;
    Q_INVOKABLE QWidget* PTsettingsWidget() override;
    Q_INVOKABLE void registerAssociatedResults() override;

    // The choices of "CommonPbMethod" and of the composition list, and the words "PbPbReferenceMaterial"
    // may give instead of a reference material's name ("None", "Factor", "Same").
    static const QStringList& commonPbMethods();
    static const QStringList& commonPbCompositions();
    static const QStringList& pbPbReferenceWords();

    // The display name of a fitted ratio ("²⁰⁶Pb/²³⁸U", …); empty for the others.
    static QString ratioDisplayName(int r);
    // The fit type named by a "DefaultFitType" text; Exponential for an unknown text.
    static FitFunction fitFunctionFromText(const QString& text);
    // The enumerator name of a ratio ("Pb206_U238", …).
    static QString ratioKey(int r);

    const KronviaModelTable& modelTable() const { return m_model; }
    // 207Pb/206Pb model ages in years (the inverse lookup of the radiogenic 207Pb/206Pb curve); NaN
    // for a ratio below the present-day radiogenic 207Pb/206Pb, which no age gives.
    OstrelArray ageFrom76Ratio(const OstrelArray& r) const;

    // The residuals of a ratio's fit, (profile − fit) × 100 ÷ fit, all of them; throws the
    // numerical library's size error when the profile and the fit differ in length.
    OstrelArray fitResiduals(int r);
    // Error % (root mean square about 0 with n − 1) and bias % of the finite residuals.
    static QPair<double, double> residualStatistics(const OstrelArray& residuals);
    // The residual label of a ratio on its summary panel; nothing when the ratio is not ready.
    void addResidualLabel(QCustomPlot* plot, int r, QCPAxisRect* rect);
    // The residual histogram bars of a ratio on H, added to the legend; empty when not ready.
    QCPBars* addResidualHistogram(QCustomPlot* plot, int r, QCPAxisRect* rect, QCPLegend* legend,
                                  const OstrelArray& centres);
    // The summary panel of a ratio in an axis rect; nothing when the ratio is not ready.
    void drawSummaryPanel(QCustomPlot* plot, int r, QCPAxisRect* rect);

    // The common-Pb composition of a reference material: 206Pb/204Pb, 207Pb/204Pb, 208Pb/204Pb.
    struct Composition
    {
        double c64 = 0.0;
        double c74 = 0.0;
        double c84 = 0.0;
    };
    // The three common-Pb methods; the 208 method with or without a thorium term.
    enum class LeadMethod { Pb204, Pb207, Pb208, Pb208NoTh };
    // What a method needs of a reference material to split its lead into radiogenic and common:
    // the common composition, the radiogenic ratios and, for the 208 method, the factors of its
    // age and the calibration of the Th/U count-rate ratio to the atomic 232Th/238U.
    struct LeadModel
    {
        LeadMethod method = LeadMethod::Pb207;
        Composition composition;
        double r76 = 0.0;     // radiogenic 207Pb/206Pb (207 method)
        double c76 = 0.0;     // common 207Pb/206Pb
        double c86 = 0.0;     // common 208Pb/206Pb; NaN where the material gives none
        double c87 = 0.0;     // common 208Pb/207Pb (208 method)
        double E2 = 0.0;      // e^(λ232 t) − 1 at the material's age (208 method)
        double E8 = 0.0;      // e^(λ238 t) − 1
        double E5 = 0.0;      // e^(λ235 t) − 1
        double u = 0.0;       // 238U/235U
        double thorium = 1.0; // atomic 232Th/238U per count-rate Th/U
    };

    // Fit records of the fitted ratios (0 to 2 exist from construction on).
    QMap<UPbRatio, KronviaFitRecord> fitRecords;
    // Isotope key ("Pb206", …) to the input channel found for it by the last stage one.
    QMap<QString, QString> isotopeChannels;
    // Whether 208Pb/232Th is made; set again at each stage-one start.
    bool calculate208232 = true;
    // Whether the last down-hole compilation of a ratio succeeded.
    QMap<UPbRatio, bool> downholeReady;
    // The fit curve on the fit page's plot (owned by the plot); null while there is no page.
    QCPGraph* fitGraph = nullptr;

signals:
    void downholeSignal(OstrelArray time, OstrelArray data, KronviaUComPbine::UPbRatio r);
    void downholeMean(OstrelArray time, OstrelArray data, KronviaUComPbine::UPbRatio r);
    void downholeFit(OstrelArray time, OstrelArray data, KronviaUComPbine::UPbRatio r);
    void stage1Complete();
    void stage2Complete();

public slots:
    void runDRS() override;
    void continueAfterDownholeFit();
    void autoDownholeFit(KronviaUComPbine::UPbRatio r);

private slots:
    void makeRawRatioAndAge(QString num, QString den, double l);
    void doDownhole(QSharedPointer<TimeSeriesData> ratio, QSharedPointer<SelectionGroup> group,
                    KronviaUComPbine::UPbRatio r);
    void removeCommonPbFromStandard204();
    void removeCommonPbFromStandard207();
    void removeCommonPbFromStandard208(bool noTh);

private:
    void storeDownholeSignal(OstrelArray time, OstrelArray data, UPbRatio r);
    void storeDownholeMean(OstrelArray time, OstrelArray data, UPbRatio r);
    void storeDownholeFit(OstrelArray time, OstrelArray data, UPbRatio r);

    const QMap<QString, QString>& isotopeChannelMap() const override { return isotopeChannels; }
    Category debugCategory() const override;
    // "PbPbReferenceValue", a number above 0.
    double pbPbFactor();
    // What "PbPbReferenceMaterial" names: "None", "Factor", or a reference material (the primary's
    // name for "Same"); SettingRefused naming the setting when the session holds no reference
    // material, or no selection group, of that name.
    QString pbPbReference();
    // The 207Pb/206Pb age channel of a ratio channel, by the model table.
    void registerPb76Age(const QString& ratioName, TimeSeriesData::TimeSeriesType type, const OstrelArray& ratio);

    // Common-Pb removal helpers. The calibration of Th/U is logged when report is true.
    static LeadMethod leadMethod(const QString& text, bool* known);
    Composition leadComposition(class ReferenceMaterial* material, bool model, double ageMa);
    LeadModel leadModel(class ReferenceMaterial* material, const QSharedPointer<SelectionGroup>& group,
                        LeadMethod method, bool model, bool report);
    double thoriumCalibration(class ReferenceMaterial* material, const QSharedPointer<SelectionGroup>& group,
                              bool report);
    // Removes the common lead of the reference material's selections from the count rates.
    void removeCommonPb(LeadMethod method);
    // The F76 factor from the Pb-Pb reference material: with the 204 and 208 methods the spline of
    // the factor that makes its radiogenic 207Pb/206Pb the accepted one once its common lead is
    // taken out; else v ÷ the spline of its 207Pb/206Pb; ones with the 207 method on the primary.
    OstrelArray pbPbFactorFromReference(const QString& reference, const QSharedPointer<TimeSeriesData>& ratio76,
                                        arma::uword length);
    void forgetCachedResults(const QList<QSharedPointer<TimeSeriesData>>& channels);

    // Stage two steps.
    void downholeCorrect(UPbRatio r);
    bool driftCorrect(UPbRatio r);
    // Warns for the selections whose final 207Pb/206Pb lies below the present-day radiogenic ratio.
    void reportRatiosBelowPresentDay(const OstrelArray& final76);

    KronviaModelTable m_model;
    // The ratios whose down-hole correction succeeded in the running stage two.
    std::set<int> m_corrected;
};
