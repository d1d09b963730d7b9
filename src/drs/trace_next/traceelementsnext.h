#pragma once

#include "plugins/plugininterface.h"
#include "results/result.h"
#include "traceschemebase.h"
#include "traceschemecommon.h"

#include <QHash>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <memory>

class ReferenceMaterial;
class Selection;

// The trace-element scheme: baseline-subtracted count rates of every input channel become
// concentrations in µg/g, calibrated against the spline of the channel's external standard and scaled
// either by each selection's internal standard (full quantification, with or without ratio channels)
// or by the external standard's composition alone (semi-quantification).
class TraceElementsNext : public TraceSchemeBase, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    // Units offered for internal-standard values; the keys are also keys of Result::Units.
    enum OutputUnits { ppm = 0, ppb = 1, wtpc = 2, wtpc_oxide = 3 };
    Q_ENUM(OutputUnits)

    Q_INVOKABLE TraceElementsNext();

    QObject* create() override;

public slots:
    void runDRS() override;

private:
    QuantificationModelBase* newQuantificationModel(QObject* parent) override;
    // What the ratio formula needs of one analyte channel, gathered on its first quantified selection.
    struct RatioCalibration;

    void runStages();
    void endRun(std::exception_ptr error);

    // Reading a selection's internal standard.
    QStringList internalElements(const QSharedPointer<Selection>& s) const;
    double internalValue(const QSharedPointer<Selection>& s) const;
    Result::Units internalUnits(const QSharedPointer<Selection>& s) const;
    // A selection's internal-standard properties as read, and what is made of them.
    struct InternalStandardText
    {
        QVariant element;
        QVariant value;
        QVariant units;
    };
    static InternalStandardText readInternalStandardText(const QSharedPointer<Selection>& s);
    // Checks the standard and caches the verdict; says what makes it unusable.
    TraceSchemeCommon::InternalStandardProblem checkInternalStandard(const QSharedPointer<Selection>& s,
                                                                     const InternalStandardText& text);
    static QStringList elementsOf(const InternalStandardText& text);
    static Result::Units unitsOf(const InternalStandardText& text);

    // The ratio formula for one channel on every quantified selection, at every index-time point
    // (any thread), from what prepareRatioCalibration gathered and the ratio channels made for it.
    QSharedPointer<OstrelArray> concentrationsWithRatios(RatioCalibration& c) const;
    // The concentrations of input channel x at the index channel's points inside the selection.
    QSharedPointer<OstrelArray> calculateFQWithoutRatios(const QSharedPointer<TimeSeriesData>& x,
                                                         const QSharedPointer<Selection>& s);
    // Semi-quantitative concentrations of x at every index-time point.
    QSharedPointer<OstrelArray> calculateSQ(const QSharedPointer<TimeSeriesData>& x);
    // The same in three steps: what it reads of the session (calling thread), the spline and the
    // values (any thread), and its warning and failures, in that order (calling thread).
    struct SemiQuant;
    SemiQuant prepareSemiQuant(const QSharedPointer<TimeSeriesData>& x);
    void computeSemiQuant(SemiQuant& q) const;
    QSharedPointer<OstrelArray> finishSemiQuant(SemiQuant& q);
    // For the formula without ratios: the semi-quantifications it will ask for, in the order it asks,
    // computed ahead on the pool (up to the first that cannot be prepared); semiQuantOf hands each
    // out (with its warning or failure) when asked, computing any other one there and then.
    void prepareSemiQuantsAhead(const QList<QSharedPointer<TimeSeriesData>>& inputs);
    // channel: the channel of that name when the caller holds it; otherwise it is looked up.
    QSharedPointer<OstrelArray> semiQuantOf(const QString& name,
                                            const QSharedPointer<TimeSeriesData>& channel = QSharedPointer<TimeSeriesData>());

    // The ratio channels of x to every internal standard, made but not registered (any thread).
    QList<QSharedPointer<TimeSeriesData>> makeRatioChannels(const QSharedPointer<TimeSeriesData>& x) const;
    void registerRatioChannels(const QList<QSharedPointer<TimeSeriesData>>& ratios);
    void removeRatioChannels(const QSharedPointer<TimeSeriesData>& x);

    // The distinct non-empty internal-standard names of the quantified selections.
    QStringList internalStandardSet() const;
    // The count-rate channel of an internal standard; throws, naming it, when it is no input channel.
    QSharedPointer<TimeSeriesData> internalStandardRate(const QString& name) const;
    // The index channel's points inside a selection, kept for the run.
    const arma::uvec& selectionPoints(const QSharedPointer<Selection>& s);
    // What the ratio formula reads for channel x, gathered on the calling thread; its ratio channels
    // and their splines are left to the pool.
    RatioCalibration prepareRatioCalibration(const QSharedPointer<TimeSeriesData>& x);
    // The internal standard of every quantified selection, read once per run (with the warning for
    // each incomplete one, in list order).
    void readInternalStandards();
    void warnAboutOverlaps();
    // The concentration channel of x, made but not registered (any thread); its registration.
    QSharedPointer<TimeSeriesData> makeConcentration(const QSharedPointer<TimeSeriesData>& x,
                                                     QSharedPointer<OstrelArray> values) const;
    void registerConcentration(const QSharedPointer<TimeSeriesData>& channel);

    QSharedPointer<OstrelArray> m_mask;
    QSharedPointer<OstrelArray> m_indexTime;
    QSharedPointer<TimeSeriesData> m_indexChannel;
    QHash<QString, QSharedPointer<TimeSeriesData>> channelCache;
    QHash<QString, QSharedPointer<OstrelArray>> semiQuantCache;
    QHash<QString, std::shared_ptr<SemiQuant>> m_semiQuantsAhead;
    // Units and internal standard -> the factor from ppm, for the formula without ratios.
    QHash<QPair<int, QString>, double> m_ppmFactors;
    QHash<const Selection*, bool> internalStandardChecks;

    // The reference-material and sample selections of the current run, in group and list order.
    QList<QSharedPointer<Selection>> m_quantified;
    QHash<const Selection*, arma::uvec> m_points;
    // A selection's internal standard as the formulas read it.
    struct InternalStandard
    {
        bool usable = false; // complete, in known units, with a normal value and some name
        double value = 0.0;
        QStringList elements;
        Result::Units units = Result::unknown;
    };
    QHash<const Selection*, InternalStandard> m_standards;
    QStringList m_standardNames;
};
