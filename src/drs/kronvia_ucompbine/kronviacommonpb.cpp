// Common-lead removal from the primary reference material's selections: the 204, 207 and 208
// methods, with the composition from the material's file or from the Stacey-Kramers model at the
// material's age. The count-rate channels are rewritten in place inside the selections only.

#include "kronviaucompbine.h"

#include "datamanager/datamanager.h"
#include "kronvialogging.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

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

} // namespace

void KronviaUComPbine::forgetCachedResults(const QList<QSharedPointer<TimeSeriesData>>& channels)
{
    ResultsManager* results = Session().results();
    for (const QSharedPointer<TimeSeriesData>& c : channels)
        results->pruneChannel(c->name());
}

KronviaUComPbine::Composition KronviaUComPbine::leadComposition(ReferenceMaterial* material, bool model,
                                                                double ageMa)
{
    Composition c;
    if (model) {
        const double t = ageMa * 1e6;
        c.c64 = m_model.ratioAtAge(SKPb206_Pb204, t);
        c.c74 = m_model.ratioAtAge(SKPb207_Pb204, t);
        c.c84 = m_model.ratioAtAge(SKPb208_Pb204, t);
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

void KronviaUComPbine::removeCommonPbFromStandard204()
{
    qCDebug(lcKronvia) << "Removing common Pb from the reference material with the 204 method";
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    ReferenceMaterial* material = m_RMs->referenceMaterial(rmName);
    const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
    const bool useAverage = boolSetting(QStringLiteral("UseAverage"));
    const bool model = boolSetting(QStringLiteral("UseStaceyKramers"));

    const QSharedPointer<TimeSeriesData> c204 = countChannel(QStringLiteral("Pb204"));
    const QSharedPointer<TimeSeriesData> c206 = countChannel(QStringLiteral("Pb206"));
    const QSharedPointer<TimeSeriesData> c207 = countChannel(QStringLiteral("Pb207"));
    const QSharedPointer<TimeSeriesData> c208 = countChannel(QStringLiteral("Pb208"));
    const double age = material->result(QStringLiteral("Age"))->value();
    const Composition c = leadComposition(material, model, age);

    const QList<QSharedPointer<TimeSeriesData>> channels{c204, c206, c207, c208};
    forgetCachedResults(channels);
    const QList<QPair<QSharedPointer<TimeSeriesData>, double>> lead{
        {c206, c.c64}, {c207, c.c74}, {c208, c.c84}};
    for (const QSharedPointer<Selection>& s : group->selections()) {
        double m204 = 0.0;
        QList<double> m;
        if (useAverage) {
            m204 = average(s, c204);
            for (const auto& [ch, common] : lead)
                m << average(s, ch);
        }
        const Range range = selectionRange(c206, s);
        const OstrelArray p204 = useAverage ? OstrelArray() : pointsOf(c204, s, range);
        for (int k = 0; k < lead.size(); ++k) {
            const QSharedPointer<TimeSeriesData>& ch = lead[k].first;
            const double common = lead[k].second;
            auto target = ch->data()->subvec(range.i0, range.i1);
            if (useAverage) {
                const double q = m[k] / m204;
                target *= (q - common) / q;
            } else {
                const OstrelArray q = pointsOf(ch, s, range) / p204;
                target %= (q - common) / q;
            }
        }
    }
    forgetCachedResults(channels);
}

void KronviaUComPbine::removeCommonPbFromStandard207()
{
    qCDebug(lcKronvia) << "Removing common Pb from the reference material with the 207 method";
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    ReferenceMaterial* material = m_RMs->referenceMaterial(rmName);
    const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
    const bool useAverage = boolSetting(QStringLiteral("UseAverage"));
    const bool model = boolSetting(QStringLiteral("UseStaceyKramers"));

    const QSharedPointer<TimeSeriesData> c206 = countChannel(QStringLiteral("Pb206"));
    const QSharedPointer<TimeSeriesData> c207 = countChannel(QStringLiteral("Pb207"));
    const double r76 = material->result(QStringLiteral("207Pb/206Pb"))->value();
    double c76 = 0.0;
    if (model) {
        const double age = material->result(QStringLiteral("Age"))->value();
        const double t = age * 1e6;
        c76 = m_model.ratioAtAge(SKPb207_Pb204, t) / m_model.ratioAtAge(SKPb206_Pb204, t);
        if (!std::isfinite(c76))
            throw std::runtime_error(
                tr("The age of %1 (%2 Ma) lies outside the Stacey-Kramers model (-5000 to 5000 Ma).")
                    .arg(material->name())
                    .arg(age)
                    .toStdString());
    } else {
        bool found = false;
        for (const char* name : {"c207Pb/206Pb", "C207Pb/206Pb", "207Pb/206Pb(i)"}) {
            if (material->hasResult(QString::fromLatin1(name))) {
                c76 = material->result(QString::fromLatin1(name))->value();
                found = true;
                break;
            }
        }
        if (!found)
            throw std::runtime_error(
                tr("Couldn't get common Pb ratios from reference material file.").toStdString());
    }

    const QList<QSharedPointer<TimeSeriesData>> channels{c206, c207};
    forgetCachedResults(channels);
    for (const QSharedPointer<Selection>& s : group->selections()) {
        double m206 = 0.0;
        double m207 = 0.0;
        if (useAverage) {
            m206 = average(s, c206);
            m207 = average(s, c207);
        }
        const Range range = selectionRange(c206, s);
        auto t206 = c206->data()->subvec(range.i0, range.i1);
        auto t207 = c207->data()->subvec(range.i0, range.i1);
        if (useAverage) {
            const double f = (m207 / m206 - r76) / (c76 - r76);
            const OstrelArray a206 = t206;
            t206 = a206 * (1.0 - f);
            t207 -= a206 * c76 * f;
        } else {
            const OstrelArray a206 = pointsOf(c206, s, range);
            const OstrelArray a207 = pointsOf(c207, s, range);
            const OstrelArray f = (a207 / a206 - r76) / (c76 - r76);
            t206 = a206 % (1.0 - f);
            t207 = a207 - (a206 % f) * c76;
        }
    }
    forgetCachedResults(channels);
}

void KronviaUComPbine::removeCommonPbFromStandard208(bool noTh)
{
    qCDebug(lcKronvia) << "Removing common Pb from the reference material with the 208 method, no Th:"
                       << noTh;
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    ReferenceMaterial* material = m_RMs->referenceMaterial(rmName);
    const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
    const bool useAverage = boolSetting(QStringLiteral("UseAverage"));
    const bool model = boolSetting(QStringLiteral("UseStaceyKramers"));

    const QSharedPointer<TimeSeriesData> c206 = countChannel(QStringLiteral("Pb206"));
    const QSharedPointer<TimeSeriesData> c207 = countChannel(QStringLiteral("Pb207"));
    const QSharedPointer<TimeSeriesData> c208 = countChannel(QStringLiteral("Pb208"));
    const QSharedPointer<TimeSeriesData> cTh = countChannel(QStringLiteral("Th232"));
    const QSharedPointer<TimeSeriesData> cU = countChannel(QStringLiteral("U238"));

    const double age = material->result(QStringLiteral("Age"))->value();
    const double l232 = numberSetting(QStringLiteral("l232"));
    const double l238 = numberSetting(QStringLiteral("l238"));
    const double l235 = numberSetting(QStringLiteral("l235"));
    const double r = numberSetting(QStringLiteral("238U/235U"));
    const Composition c = leadComposition(material, model, age);
    const double c86 = c.c84 / c.c64;
    const double c87 = c.c84 / c.c74;
    const double t = age * 1e6;
    const double E2 = std::expm1(l232 * t);
    const double E8 = std::expm1(l238 * t);
    const double E5 = std::expm1(l235 * t);

    const QList<QSharedPointer<TimeSeriesData>> channels{c206, c207, c208, cTh, cU};
    forgetCachedResults(channels);
    for (const QSharedPointer<Selection>& s : group->selections()) {
        double m206 = 0.0, m207 = 0.0, m208 = 0.0, mTh = 0.0, mU = 0.0;
        if (useAverage) {
            m206 = average(s, c206);
            m207 = average(s, c207);
            m208 = average(s, c208);
            mTh = average(s, cTh);
            mU = average(s, cU);
        }
        const Range range = selectionRange(c206, s);
        auto t206 = c206->data()->subvec(range.i0, range.i1);
        auto t207 = c207->data()->subvec(range.i0, range.i1);
        if (useAverage) {
            double f6 = 0.0;
            double f7 = 0.0;
            if (noTh) {
                f6 = (m208 / m206) / c86;
                f7 = (m208 / m207) / c87;
            } else {
                const double r86 = mTh / mU * E2 / E8;
                const double r87 = mTh / (mU / r) * E2 / E5;
                f6 = (m208 / m206 - r86) / (c86 - r86);
                f7 = (m208 / m207 - r87) / (c87 - r87);
            }
            t206 *= 1.0 - f6;
            t207 *= 1.0 - f7;
        } else {
            const OstrelArray a206 = pointsOf(c206, s, range);
            const OstrelArray a207 = pointsOf(c207, s, range);
            const OstrelArray a208 = pointsOf(c208, s, range);
            const OstrelArray h = a208 / a206;
            const OstrelArray g = a208 / a207;
            OstrelArray f6, f7;
            if (noTh) {
                f6 = h / c86;
                f7 = g / c87;
            } else {
                const OstrelArray th = pointsOf(cTh, s, range);
                const OstrelArray u = pointsOf(cU, s, range);
                const OstrelArray r86 = th / u * E2 / E8;
                const OstrelArray r87 = th / (u / r) * E2 / E5;
                f6 = (h - r86) / (c86 - r86);
                f7 = (g - r87) / (c87 - r87);
            }
            t206 %= 1.0 - f6;
            t207 %= 1.0 - f7;
        }
    }
    forgetCachedResults(channels);
}
