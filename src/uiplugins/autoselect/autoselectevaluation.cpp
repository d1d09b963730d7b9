#include "autoselectevaluation.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

namespace autoselecteval {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("AutoselectFromBeamWidget", text);
}
} // namespace

Evaluation evaluate(const DataManager& data, const AutoselectCriteria& criteria,
                    const autoselect::RunLimits& limits)
{
    Evaluation result;
    QSharedPointer<OstrelArray> indexTime;
    QSharedPointer<OstrelArray> totalBeam;
    try {
        indexTime = data.indexTime();
        totalBeam = data.totalBeam();
    } catch (const std::runtime_error&) {
    }
    if (!indexTime || !totalBeam) {
        result.message = tr("The session has no index time or no total beam.");
        return result;
    }
    const arma::uword n = totalBeam->n_elem;
    if (indexTime->n_elem != n) {
        result.message =
            tr("The index time has %1 points and the total beam %2: they cannot be compared point by point.")
                .arg(indexTime->n_elem)
                .arg(n);
        return result;
    }
    arma::vec mask(n, arma::fill::ones);
    const QStringList names = data.channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    for (const AutoselectCriterion* c : criteria) {
        if (!c || !c->isEnabled()) continue;
        if (!names.contains(c->channel())) {
            result.message = tr("Could not find the channel \"%1\"").arg(c->channel());
            return result;
        }
        // A value that is no number would silently reject (or keep) every point.
        if (std::isnan(c->firstValue())) {
            result.message = tr("The criterion on \"%1\" has no number to compare with.").arg(c->channel());
            return result;
        }
        // A range from a larger to a smaller bound keeps nothing (in range) or everything (not in range).
        const bool range = c->comparator() == AutoselectCriterion::InRange ||
                           c->comparator() == AutoselectCriterion::NotInRange;
        if (range && c->secondValue() < c->firstValue()) {
            result.message = tr("The range of the criterion on \"%1\" runs from %2 down to %3: give the "
                                "smaller bound first.")
                                 .arg(c->channel())
                                 .arg(c->firstValue())
                                 .arg(c->secondValue());
            return result;
        }
        const QSharedPointer<OstrelArray> values =
            data.timeSeries(c->channel(), TimeSeriesData::AllTimeSeriesTypes)->data();
        const arma::uword points = values ? values->n_elem : 0;
        if (points != n) {
            result.message =
                tr("The channel \"%1\" has %2 points and the index time %3: it cannot be compared point by "
                   "point.")
                    .arg(c->channel())
                    .arg(points)
                    .arg(n);
            return result;
        }
        autoselect::applyCriterion(*c, *values, mask);
    }
    result.runs = autoselect::findRuns(mask, *indexTime, limits, autoselect::RunTimes::Cropped);
    result.mask = std::move(mask);
    result.complete = true;
    return result;
}

QList<OstrelSampleMetaData*> makeMatches(const DataManager& data, const std::vector<autoselect::Run>& runs)
{
    const auto files = data.importedMassSpecFiles();
    QList<OstrelSampleMetaData*> matches;
    matches.reserve(int(runs.size()));
    for (const autoselect::Run& run : runs) {
        auto* match = new OstrelSampleMetaData();
        match->setStartTimestamp(run.start);
        match->setEndTimestamp(run.end);
        for (const auto& file : files)
            if (file && file->startTimestamp() <= run.start && file->endTimestamp() >= run.end) {
                match->setSourceFilePath(file->filePath());
                break;
            }
        matches << match;
    }
    return matches;
}

QString criteriaSummary(const AutoselectCriteria& criteria)
{
    QString s;
    for (const AutoselectCriterion* c : criteria) {
        if (!c || !c->isEnabled()) continue;
        const int cmp = c->comparator();
        QString value = QString::number(c->firstValue(), 'g', 6);
        if (cmp == AutoselectCriterion::InRange || cmp == AutoselectCriterion::NotInRange)
            value += QStringLiteral(" to ") + QString::number(c->secondValue(), 'g', 6);
        s += QStringLiteral("%1 %2 %3; ").arg(c->channel(), AutoselectCriterion::comparatorKey(cmp), value);
    }
    // The last criterion ends where the sentence that quotes the list goes on.
    if (s.endsWith(QLatin1String("; "))) s.chop(2);
    return s;
}

} // namespace autoselecteval
