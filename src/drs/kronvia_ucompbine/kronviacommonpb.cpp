// Common-lead removal from the primary reference material's selections: the 204, 207 and 208
// methods, with the composition from the material's file or from the Stacey-Kramers model at the
// material's age. The count-rate channels are rewritten in place inside the selections only.
//
// Every method splits each selection's lead into radiogenic and common components and takes the common
// 206Pb, 207Pb and 208Pb away: the 208Pb too, so that 208Pb/232Th is calibrated on the material's
// radiogenic lead like the other ratios. The same split, made before the F76 mass-bias factor is
// known, lets that factor be found on a Pb-Pb reference material that carries common lead.

#include "kronviaucompbine.h"

#include "datamanager/datamanager.h"
#include "helpers/namenotfound.h"
#include "kronvialogging.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Natural uranium and thorium: the atom fraction of 238U in uranium and the standard atomic weights
// of U and Th (CIAAW 2013), which turn contents in ppm into the atomic 232Th/238U.
constexpr double k238UAtomFraction = 0.992742;
constexpr double kUAtomicWeight = 238.02891;
constexpr double kThAtomicWeight = 232.0377;

struct Range
{
    arma::uword i0 = 0;
    arma::uword i1 = 0;
    arma::uword n = 0;
};

// The selection's index range on the count-rate channels, checked against the channel's length.
Range selectionRange(const QSharedPointer<TimeSeriesData>& channel,
                     const QSharedPointer<Selection>& selection)
{
    Range r;
    r.i0 = arma::uword(channel->startIndex(selection));
    r.i1 = arma::uword(channel->endIndex(selection));
    const arma::uword length = channel->data()->n_elem;
    if (r.i1 < r.i0 || r.i1 >= length)
        throw std::runtime_error(QStringLiteral("The selection %1 covers no points of %2.")
                                     .arg(selection->name(), channel->name())
                                     .toStdString());
    r.n = r.i1 - r.i0 + 1;
    return r;
}

// The selection's points of a channel, which must be the n points of its range (a linked
// selection's data spans all its links and is refused with the library's size error).
OstrelArray pointsOf(const QSharedPointer<TimeSeriesData>& channel,
                     const QSharedPointer<Selection>& selection, const Range& range)
{
    OstrelArray v = *channel->extractData(selection);
    if (v.n_elem != range.n)
        throw std::logic_error("element-wise division: incompatible matrix dimensions: " +
                               std::to_string(v.n_elem) + "x1 and " + std::to_string(range.n) + "x1");
    return v;
}

double average(const QSharedPointer<Selection>& selection, const QSharedPointer<TimeSeriesData>& channel)
{
    return Session().results()->result(selection, channel).value();
}

// The count rates a method reads in one selection: per point (the selection's range, before any
// change), and with the averaged variants the selection's averages as well.
struct SelectionCounts
{
    OstrelArray pb204, pb206, pb207, pb208, th, u;
    double m204 = kNaN, m206 = kNaN, m207 = kNaN, m208 = kNaN, mTh = kNaN, mU = kNaN;
};

// The count-rate channels a method reads; null for those it does not.
struct CountChannels
{
    QSharedPointer<TimeSeriesData> pb204, pb206, pb207, pb208, th, u;

    QList<QSharedPointer<TimeSeriesData>> all() const
    {
        QList<QSharedPointer<TimeSeriesData>> list;
        for (const auto& c : {pb204, pb206, pb207, pb208, th, u})
            if (c) list.append(c);
        return list;
    }
};

SelectionCounts readCounts(const CountChannels& c, const QSharedPointer<Selection>& s, const Range& range,
                           bool useAverage)
{
    SelectionCounts k;
    const std::pair<const QSharedPointer<TimeSeriesData>*, std::pair<OstrelArray*, double*>> rows[] = {
        {&c.pb204, {&k.pb204, &k.m204}}, {&c.pb206, {&k.pb206, &k.m206}}, {&c.pb207, {&k.pb207, &k.m207}},
        {&c.pb208, {&k.pb208, &k.m208}}, {&c.th, {&k.th, &k.mTh}},        {&c.u, {&k.u, &k.mU}}};
    // All averages first, from the count rates as they are before this selection changes.
    if (useAverage)
        for (const auto& [channel, target] : rows)
            if (*channel) *target.second = average(s, *channel);
    for (const auto& [channel, target] : rows) {
        if (!*channel) continue;
        *target.first = useAverage ? OstrelArray((*channel)->data()->subvec(range.i0, range.i1))
                                   : pointsOf(*channel, s, range);
    }
    return k;
}

// The common 206Pb, 207Pb and 208Pb count rates of one selection (an empty 208Pb: the method
// leaves 208Pb as measured). The per-point forms are written so that a point without 204Pb, or
// without 206Pb, gives a finite split: (q − c) ÷ q with q = 206Pb/204Pb is 1 − c·204Pb/206Pb.
struct CommonCounts
{
    OstrelArray pb206, pb207, pb208;
};

CommonCounts commonLead(const KronviaUComPbine::LeadModel& m, const SelectionCounts& k, bool useAverage)
{
    using Method = KronviaUComPbine::LeadMethod;
    CommonCounts out;
    switch (m.method) {
    case Method::Pb204: {
        const KronviaUComPbine::Composition& c = m.composition;
        if (useAverage) {
            out.pb206 = k.pb206 * (c.c64 * k.m204 / k.m206);
            out.pb207 = k.pb207 * (c.c74 * k.m204 / k.m207);
            out.pb208 = k.pb208 * (c.c84 * k.m204 / k.m208);
        } else {
            out.pb206 = c.c64 * k.pb204;
            out.pb207 = c.c74 * k.pb204;
            out.pb208 = c.c84 * k.pb204;
        }
        break;
    }
    case Method::Pb207: {
        // f, the common share of 206Pb, from 207Pb/206Pb between the radiogenic and common values.
        if (useAverage)
            out.pb206 = k.pb206 * ((k.m207 / k.m206 - m.r76) / (m.c76 - m.r76));
        else
            out.pb206 = (k.pb207 - m.r76 * k.pb206) / (m.c76 - m.r76);
        out.pb207 = out.pb206 * m.c76;
        if (std::isfinite(m.c86) && !k.pb208.is_empty()) out.pb208 = out.pb206 * m.c86;
        break;
    }
    case Method::Pb208:
    case Method::Pb208NoTh: {
        // The common shares of 206Pb and 207Pb from 208Pb, less the radiogenic 208Pb that the
        // calibrated Th/U and the age imply (none without thorium).
        const bool noTh = m.method == Method::Pb208NoTh;
        if (useAverage) {
            const double thu = noTh ? 0.0 : k.mTh / k.mU * m.thorium;
            const double r86 = thu * m.E2 / m.E8;
            const double r87 = thu * m.u * m.E2 / m.E5;
            out.pb206 = k.pb206 * ((k.m208 / k.m206 - r86) / (m.c86 - r86));
            out.pb207 = k.pb207 * ((k.m208 / k.m207 - r87) / (m.c87 - r87));
        } else {
            const OstrelArray thu =
                noTh ? OstrelArray(k.pb206.n_elem, arma::fill::zeros) : OstrelArray(k.th / k.u * m.thorium);
            const OstrelArray r86 = thu * (m.E2 / m.E8);
            const OstrelArray r87 = thu * (m.u * m.E2 / m.E5);
            out.pb206 = (k.pb208 - r86 % k.pb206) / (m.c86 - r86);
            out.pb207 = (k.pb208 - r87 % k.pb207) / (m.c87 - r87);
        }
        // Without thorium all 208Pb is common: it stays as measured (nothing radiogenic is left
        // to calibrate on).
        if (!noTh) out.pb208 = out.pb206 * m.c86;
        break;
    }
    }
    return out;
}

} // namespace

void KronviaUComPbine::forgetCachedResults(const QList<QSharedPointer<TimeSeriesData>>& channels)
{
    ResultsManager* results = Session().results();
    for (const QSharedPointer<TimeSeriesData>& c : channels)
        results->pruneChannel(c->name());
}

KronviaUComPbine::LeadMethod KronviaUComPbine::leadMethod(const QString& text, bool* known)
{
    *known = true;
    if (text == QStringLiteral("²⁰⁴Pb")) return LeadMethod::Pb204;
    if (text == QStringLiteral("²⁰⁷Pb")) return LeadMethod::Pb207;
    if (text == QStringLiteral("²⁰⁸Pb")) return LeadMethod::Pb208;
    if (text == QStringLiteral("²⁰⁸Pb (no Th)")) return LeadMethod::Pb208NoTh;
    *known = false;
    return LeadMethod::Pb207;
}

KronviaUComPbine::Composition KronviaUComPbine::leadComposition(ReferenceMaterial* material, bool model,
                                                                double ageMa)
{
    Composition c;
    if (model) {
        const OstrelHelpers::LeadComposition lead = m_model.leadAt(ageMa);
        c.c64 = lead.pb206_204;
        c.c74 = lead.pb207_204;
        c.c84 = lead.pb208_204;
        // An age off the model's grid would turn every rewritten count rate into NaN.
        if (!std::isfinite(c.c64) || !std::isfinite(c.c74) || !std::isfinite(c.c84))
            throw std::runtime_error(
                tr("The age of %1 (%2 Ma) lies outside the Stacey-Kramers model (-5000 to 5000 Ma).")
                    .arg(material->name())
                    .arg(ageMa)
                    .toStdString());
        return c;
    }
    try {
        c.c64 = material->result(QStringLiteral("C206Pb/204Pb"))->value();
        c.c74 = material->result(QStringLiteral("C207Pb/204Pb"))->value();
        c.c84 = material->result(QStringLiteral("C208Pb/204Pb"))->value();
    } catch (const std::runtime_error&) {
        throw std::runtime_error(
            tr("Couldn't get common Pb ratios from reference material file.").toStdString());
    }
    return c;
}

double KronviaUComPbine::thoriumCalibration(ReferenceMaterial* material,
                                            const QSharedPointer<SelectionGroup>& group, bool report)
{
    // The accepted atomic 232Th/238U: given as such, or from the U and Th contents.
    double accepted = kNaN;
    if (material->hasResult(QStringLiteral("232Th/238U"))) {
        accepted = material->result(QStringLiteral("232Th/238U"))->value();
    } else if (material->hasResult(QStringLiteral("U")) && material->hasResult(QStringLiteral("Th"))) {
        const double u = material->result(QStringLiteral("U"))->valueInUnits(Result::ppm);
        const double th = material->result(QStringLiteral("Th"))->valueInUnits(Result::ppm);
        accepted = (th / kThAtomicWeight) / (u * k238UAtomFraction / kUAtomicWeight);
    }
    // The measured Th/U count-rate ratio: the mean of the selections' ratios of averages.
    const QSharedPointer<TimeSeriesData> th = countChannel(QStringLiteral("Th232"));
    const QSharedPointer<TimeSeriesData> u = countChannel(QStringLiteral("U238"));
    double sum = 0.0;
    int n = 0;
    for (const QSharedPointer<Selection>& s : group->selections()) {
        const double q = average(s, th) / average(s, u);
        if (std::isfinite(q)) {
            sum += q;
            ++n;
        }
    }
    const double measured = n > 0 ? sum / n : kNaN;
    const double k = accepted / measured;
    if (!std::isfinite(k) || !(k > 0.0)) {
        if (report)
            OvLog().warning(tr("The reference material %1 has no accepted Th/U (\"232Th/238U\", or \"U\" and "
                           "\"Th\"): its Th/U count-rate ratio is taken as its atomic 232Th/238U.")
                            .arg(material->name()),
                        QDateTime::currentDateTime());
        return 1.0;
    }
    if (report)
        OvLog().information(tr("Th/U count-rate ratios are calibrated on %1: atomic 232Th/238U %2 for a count-rate "
                           "ratio of %3.")
                            .arg(material->name())
                            .arg(accepted)
                            .arg(measured));
    return k;
}

KronviaUComPbine::LeadModel KronviaUComPbine::leadModel(ReferenceMaterial* material,
                                                        const QSharedPointer<SelectionGroup>& group,
                                                        LeadMethod method, bool model, bool report)
{
    LeadModel m;
    m.method = method;
    m.c86 = kNaN;
    switch (method) {
    case LeadMethod::Pb204: {
        const double age = material->result(QStringLiteral("Age"))->value();
        m.composition = leadComposition(material, model, age);
        m.c76 = m.composition.c74 / m.composition.c64;
        break;
    }
    case LeadMethod::Pb207: {
        m.r76 = material->result(QStringLiteral("207Pb/206Pb"))->value();
        if (model) {
            const double age = material->result(QStringLiteral("Age"))->value();
            m.composition = leadComposition(material, true, age);
            m.c76 = m.composition.c74 / m.composition.c64;
            if (!std::isfinite(m.c76))
                throw std::runtime_error(
                    tr("The age of %1 (%2 Ma) lies outside the Stacey-Kramers model (-5000 to 5000 Ma).")
                        .arg(material->name())
                        .arg(age)
                        .toStdString());
            m.c86 = m.composition.c84 / m.composition.c64;
            break;
        }
        bool found = false;
        for (const char* name : {"c207Pb/206Pb", "C207Pb/206Pb", "207Pb/206Pb(i)"}) {
            if (material->hasResult(QString::fromLatin1(name))) {
                m.c76 = material->result(QString::fromLatin1(name))->value();
                found = true;
                break;
            }
        }
        if (!found)
            throw std::runtime_error(
                tr("Couldn't get common Pb ratios from reference material file.").toStdString());
        // The common 208Pb/206Pb that goes with it: the file's, else the model's at the age.
        if (material->hasResult(QStringLiteral("C208Pb/204Pb")) &&
            material->hasResult(QStringLiteral("C206Pb/204Pb"))) {
            m.c86 = material->result(QStringLiteral("C208Pb/204Pb"))->value() /
                    material->result(QStringLiteral("C206Pb/204Pb"))->value();
        } else if (material->hasResult(QStringLiteral("Age"))) {
            m.c86 = m_model.leadAt(material->result(QStringLiteral("Age"))->value()).pb208_206();
            if (std::isfinite(m.c86) && report)
                OvLog().information(tr("%1 gives no common 208Pb/204Pb and 206Pb/204Pb: its common 208Pb is "
                                       "removed with the Stacey-Kramers 208Pb/206Pb at its age (%2).")
                                        .arg(material->name())
                                        .arg(m.c86));
        }
        break;
    }
    case LeadMethod::Pb208:
    case LeadMethod::Pb208NoTh: {
        const double age = material->result(QStringLiteral("Age"))->value();
        const double l232 = numberSetting(QStringLiteral("l232"));
        const double l238 = numberSetting(QStringLiteral("l238"));
        const double l235 = numberSetting(QStringLiteral("l235"));
        m.u = numberSetting(QStringLiteral("238U/235U"));
        m.composition = leadComposition(material, model, age);
        m.c86 = m.composition.c84 / m.composition.c64;
        m.c87 = m.composition.c84 / m.composition.c74;
        m.c76 = m.composition.c74 / m.composition.c64;
        const double t = age * 1e6;
        m.E2 = std::expm1(l232 * t);
        m.E8 = std::expm1(l238 * t);
        m.E5 = std::expm1(l235 * t);
        if (method == LeadMethod::Pb208) m.thorium = thoriumCalibration(material, group, report);
        break;
    }
    }
    return m;
}

void KronviaUComPbine::removeCommonPb(LeadMethod method)
{
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    ReferenceMaterial* material = primaryMaterial();
    const QSharedPointer<SelectionGroup> group = primaryGroup();
    const bool useAverage = yesNoSetting(QStringLiteral("UseAverage"));
    const bool model = yesNoSetting(QStringLiteral("UseStaceyKramers"));

    // A channel the method needs and the run did not find is named with the method.
    const auto needed = [this](const QString& key) {
        if (!isotopeChannels.contains(key))
            throw NameNotFound(
                tr("The common-Pb method %1 needs a %2 channel, and no input channel of mass %3 was "
                   "found.")
                    .arg(textSetting(QStringLiteral("CommonPbMethod")), key, key.right(3))
                    .toStdString());
        return countChannel(key);
    };
    CountChannels c;
    c.pb206 = needed(QStringLiteral("Pb206"));
    c.pb207 = needed(QStringLiteral("Pb207"));
    switch (method) {
    case LeadMethod::Pb204:
        c.pb204 = needed(QStringLiteral("Pb204"));
        c.pb208 = needed(QStringLiteral("Pb208"));
        break;
    case LeadMethod::Pb207:
        // Without a 208Pb channel there is no 208Pb to take common lead from.
        if (isotopeChannels.contains(QStringLiteral("Pb208"))) c.pb208 = countChannel(QStringLiteral("Pb208"));
        break;
    case LeadMethod::Pb208:
    case LeadMethod::Pb208NoTh:
        c.pb208 = needed(QStringLiteral("Pb208"));
        c.th = needed(QStringLiteral("Th232"));
        c.u = needed(QStringLiteral("U238"));
        break;
    }
    const LeadModel m = leadModel(material, group, method, model, true);
    if (method == LeadMethod::Pb207 && c.pb208 && !std::isfinite(m.c86))
        ResultWarnings::warn(
            tr("%1 gives no common 208Pb/206Pb (\"C208Pb/204Pb\" and \"C206Pb/204Pb\", or an \"Age\" "
               "for the Stacey-Kramers model): its 208Pb keeps its common lead, and 208Pb/232Th "
               "calibrated on it is too low.")
                .arg(rmName));

    const QList<QSharedPointer<TimeSeriesData>> channels = c.all();
    forgetCachedResults(channels);
    for (const QSharedPointer<Selection>& s : group->selections()) {
        const Range range = selectionRange(c.pb206, s);
        const SelectionCounts k = readCounts(c, s, range, useAverage);
        const CommonCounts common = commonLead(m, k, useAverage);
        c.pb206->data()->subvec(range.i0, range.i1) = k.pb206 - common.pb206;
        c.pb207->data()->subvec(range.i0, range.i1) = k.pb207 - common.pb207;
        if (c.pb208 && !common.pb208.is_empty())
            c.pb208->data()->subvec(range.i0, range.i1) = k.pb208 - common.pb208;
    }
    forgetCachedResults(channels);
}

void KronviaUComPbine::removeCommonPbFromStandard204()
{
    qCDebug(lcKronvia) << "Removing common Pb from the reference material with the 204 method";
    removeCommonPb(LeadMethod::Pb204);
}

void KronviaUComPbine::removeCommonPbFromStandard207()
{
    qCDebug(lcKronvia) << "Removing common Pb from the reference material with the 207 method";
    removeCommonPb(LeadMethod::Pb207);
}

void KronviaUComPbine::removeCommonPbFromStandard208(bool noTh)
{
    qCDebug(lcKronvia) << "Removing common Pb from the reference material with the 208 method, no Th:"
                       << noTh;
    removeCommonPb(noTh ? LeadMethod::Pb208NoTh : LeadMethod::Pb208);
}

OstrelArray KronviaUComPbine::pbPbFactorFromReference(const QString& reference,
                                                      const QSharedPointer<TimeSeriesData>& ratio76,
                                                      arma::uword length)
{
    const QSharedPointer<SelectionGroup> group =
        namedGroup(QStringLiteral("PbPbReferenceMaterial"), reference);
    ReferenceMaterial* material = namedMaterial(QStringLiteral("PbPbReferenceMaterial"), reference);
    const double v = material->result(QStringLiteral("207Pb/206Pb"))->value();
    const QString primary = textSetting(QStringLiteral("ReferenceMaterial"));
    bool known = false;
    const LeadMethod method = leadMethod(textSetting(QStringLiteral("CommonPbMethod")), &known);

    // The 207 method measures common lead by 207Pb/206Pb itself: on the Pb-Pb reference material
    // that is also the primary, mass bias and common lead are one excess of 207Pb. The removal then
    // takes all of it as common, which calibrates the U-Pb ratios right; the factor stays 1.
    if (known && method == LeadMethod::Pb207 && reference == primary) {
        OvLog().warning(tr("With the ²⁰⁷Pb method on %1 as its own ²⁰⁷Pb/²⁰⁶Pb reference, mass bias cannot be "
                           "told apart from common lead: F76 is 1. A ²⁰⁷Pb/²⁰⁶Pb reference material without "
                           "common lead, or a factor, corrects the mass bias.")
                            .arg(reference),
                        QDateTime::currentDateTime());
        return OstrelArray(length, arma::fill::ones);
    }

    // With the 204 and 208 methods the common 206Pb of each selection (c206) is found without
    // 207Pb: F, which multiplies the 207Pb count rate, makes the radiogenic 207Pb/206Pb v where
    // F·207Pb = v·(206Pb − c206) + c76·c206. F is the spline of that right-hand side through the
    // reference over the spline of its 207Pb count rate: a ratio of selection means, which the
    // counting of the small 204Pb (or 208Pb) and 207Pb count rates does not bias as a mean of
    // point-by-point ratios would. The split is made point by point whatever "UseAverage" says, so
    // that 204Pb's counting shows in each selection's scatter and weighs it in the spline. A material
    // whose composition the method cannot find is taken to have no common lead: F is v ÷ the spline
    // of its measured 207Pb/206Pb.
    SplineManager* splines = Session().splines();
    if (known && method != LeadMethod::Pb207) {
        const QString target = QStringLiteral("F76 radiogenic 207Pb");
        try {
            const LeadModel m =
                leadModel(material, group, method, yesNoSetting(QStringLiteral("UseStaceyKramers")), false);
            CountChannels c;
            c.pb206 = countChannel(QStringLiteral("Pb206"));
            c.pb207 = countChannel(QStringLiteral("Pb207"));
            if (method == LeadMethod::Pb204) {
                c.pb204 = countChannel(QStringLiteral("Pb204"));
            } else {
                c.pb208 = countChannel(QStringLiteral("Pb208"));
                c.th = countChannel(QStringLiteral("Th232"));
                c.u = countChannel(QStringLiteral("U238"));
            }
            OstrelArray values(length, arma::fill::value(kNaN));
            for (const QSharedPointer<Selection>& s : group->selections()) {
                const Range range = selectionRange(c.pb206, s);
                const SelectionCounts k = readCounts(c, s, range, false);
                const OstrelArray c206 = commonLead(m, k, false).pb206;
                values.subvec(range.i0, range.i1) = v * (k.pb206 - c206) + m.c76 * c206;
            }
            // A channel of this computation only, never registered.
            const auto wanted = QSharedPointer<TimeSeriesData>::create(
                target, TimeSeriesData::tsIntermediate, m_data->indexTime(),
                QSharedPointer<OstrelArray>::create(std::move(values)));
            forgetCachedResults({wanted, c.pb207});
            const OstrelArray F = splineThrough(group, wanted, true) / splineThrough(group, c.pb207, true);
            forgetCachedResults({wanted});
            splines->pruneChannel(target);
            return F;
        } catch (const std::exception& e) {
            Session().results()->pruneChannel(target);
            splines->pruneChannel(target);
            qCDebug(lcKronvia) << "The Pb-Pb reference's 207Pb/206Pb is taken as measured:" << e.what();
        }
    }

    splines->update({group}, {ratio76});
    const QSharedPointer<TimeSeriesData> s = splines->spline(group, ratio76);
    if (!s) throw std::runtime_error(QStringLiteral("No spline of Pb207/Pb206 for %1.").arg(reference).toStdString());
    return OstrelArray(v / *s->data());
}
