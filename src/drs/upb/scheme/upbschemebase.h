#pragma once

// The run steps both U-Pb schemes share: settings reads, channels on the index time with their age
// equations, isotope channels found by mass, the set-up of a run (index time, beam seconds, mask,
// baselines), raw ratios with their ages, the down-hole compilation of a ratio, the splines through
// the primary reference material, the final 238U/206Pb, U/Th and approximate concentrations, the
// error correlations and the propagated uncertainties, and the guard that ends a stage.

#include "datareductionscheme/datareductionscheme.h"
#include "ostreltypes.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"

#include <QLoggingCategory>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class ReferenceMaterial;

class UPbSchemeBase : public DataReductionScheme
{
    Q_OBJECT

public:
    explicit UPbSchemeBase(const QString& name) : DataReductionScheme(name) {}

    // The choices of "UIsotopeMode" and of "DefaultFitType" (the fit types' display names), as the
    // settings pages offer them.
    static const QStringList& uIsotopeModes();
    static QStringList fitTypes();
    // The keys of the three fitted ratios' stored fit records ("Pb206_U238", …).
    static const QStringList& fitRecordKeys();

protected:
    // The isotope key ("Pb206", …) to input-channel map the scheme's last stage one filled, and the
    // scheme's category of developer diagnostics.
    using Category = const QLoggingCategory& (*)();
    virtual const QMap<QString, QString>& isotopeChannelMap() const = 0;
    virtual Category debugCategory() const = 0;

    // Declares the settings both schemes read, from "IndexChannel" to "UIsotopeCutoff" (the shared
    // steps' among them), and the three stored fit records, with the scheme's own primary reference
    // material, beam-seconds sensitivity and the fit records' starting parameter.
    void declareSharedSettings(const QString& referenceMaterial, int beamSecondsSensitivity,
                               double initialParameter);

    // The reference material and the selection group that "ReferenceMaterial" names; SettingRefused
    // naming the setting and the name when the session holds none of that name.
    ReferenceMaterial* primaryMaterial();
    QSharedPointer<SelectionGroup> primaryGroup();
    // The reference material, or the selection group, of that name; SettingRefused naming the setting
    // key that gave the name when the session holds none.
    ReferenceMaterial* namedMaterial(const QString& key, const QString& name);
    QSharedPointer<SelectionGroup> namedGroup(const QString& key, const QString& name);
    // Refuses a run whose held settings any declaration refuses, naming each (the template's and the
    // scheme page's runs refuse them before they call the run; a script may call the run itself).
    void refuseUnusableHeldSettings();

    // A channel on the index time with the scheme's "DRS" property; throws when the values are not
    // one per index time point. registerChannel also registers it, replacing a namesake.
    QSharedPointer<TimeSeriesData> makeChannel(const QString& name, TimeSeriesData::TimeSeriesType type,
                                               OstrelArray values) const;
    QSharedPointer<TimeSeriesData> registerChannel(const QString& name, TimeSeriesData::TimeSeriesType type,
                                                   OstrelArray values);
    // The age channel of a ratio channel, ln(1 + ratio) × 1e-6 ÷ lambda per point, marked so that a
    // selection's age is the age of its mean ratio.
    QSharedPointer<TimeSeriesData> registerDecayAge(const QString& ratioName, TimeSeriesData::TimeSeriesType type,
                                                    const OstrelArray& ratio, double lambda);
    // The 207Pb/206Pb age channel (ages in Ma) of a ratio channel, marked the same way.
    QSharedPointer<TimeSeriesData> registerPb76Age(const QString& ratioName, TimeSeriesData::TimeSeriesType type,
                                                   OstrelArray agesMa, double u, double l238, double l235);

    // A channel of any type by name; the data manager's error when there is none.
    QSharedPointer<TimeSeriesData> channel(const QString& name) const;
    // The count-rate channel of an isotope key: its input channel's name with "_CPS". A NameNotFound
    // naming the key when the run found no input channel for it.
    QSharedPointer<TimeSeriesData> countChannel(const QString& key) const;
    // The name of the input channel within 0.2 of the mass, the closest first; empty when none.
    QString inputChannelByMass(double mass) const;

    // Index time, beam seconds, mask and baseline subtraction, with the run's messages and
    // progress (5 to 35 %).
    void prepareChannels();

    // The raw ratio num/den of the count rates, the uranium denominator by "UIsotopeMode", and its
    // age by the decay constant l; registered as "num/den" and "num/den age".
    void makeRawRatio(const QString& num, const QString& den, double l);

    // The down-hole profile of the ratio over the group's selections, up to "BeamSecondsMaximum"
    // (30 below 1); handed to meanFound, which may throw. False, with the warning "Could not compile
    // downhole data for %1: %2" (%1 the ratio as the scheme names it), when the compilation or
    // meanFound fails.
    bool compileDownholeProfile(const QSharedPointer<TimeSeriesData>& ratio,
                                const QSharedPointer<SelectionGroup>& group, const QString& ratioName,
                                const std::function<void(const OstrelArray&, const OstrelArray&)>& meanFound);

    // The spline of the channel through the group on the index time, computed afresh first when
    // recompute is true; throws when there is none.
    static OstrelArray splineThrough(const QSharedPointer<SelectionGroup>& group,
                                     const QSharedPointer<TimeSeriesData>& channel, bool recompute);

    // "DC U238/Pb206" = 1 ÷ "DC Pb206/U238" and "Final U238/Pb206" drift-corrected against the
    // material's accepted 206Pb/238U.
    void makeFinalU238Pb206(const QSharedPointer<SelectionGroup>& group, ReferenceMaterial* material);

    // "Raw U/Th" and "Final U/Th", and "Approx_U_PPM", "Approx_Th_PPM", "Approx_Pb_PPM" from the
    // primary reference material of "ReferenceMaterial"; each step that fails is a warning. The
    // spline of the 208Pb count rate is computed afresh when freshPb208 is true (its count rate was
    // rewritten since the last spline).
    void makeConcentrations(bool freshPb208);

    // The associated results "rho 206Pb/238U v 207Pb/235U" and "rho 207Pb/206Pb v 238U/206Pb" (the
    // correlation of the final ratios over a selection's points), registered and computed.
    void registerCorrelationResults();

    // The reference material's excess uncertainty of the reference channel, carried onto the output
    // channels (by name) of every reference-material and sample group.
    void propagateOnto(const QString& reference, const QStringList& outputs, const QString& material);

    // Runs a stage's body, keeping any exception it raises (an unknown one as a runtime error).
    static std::exception_ptr runGuarded(const std::function<void()>& body);
    // The end of a stage-one run: a kept exception marks the run as failed and ends it with
    // finished(); then the report of the exception and the data manager's dataChanged().
    void finishStageOne(const std::exception_ptr& error);
};
