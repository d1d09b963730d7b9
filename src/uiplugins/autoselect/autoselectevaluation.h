#pragma once

#include "records/autoselectcriterion.h"
#include "records/autoselectscan.h"

#include <QList>
#include <QString>

#include <armadillo>

#include <vector>

class DataManager;
class OstrelSampleMetaData;

// The evaluation behind the automatic selection window: the criteria over the session's index time,
// the runs they leave and the matches made from them.
namespace autoselecteval {

struct Evaluation
{
    // False when the evaluation stopped (a missing channel, a channel off the index time); the message
    // then says why, and mask and runs are empty.
    bool complete = false;
    QString message;
    arma::vec mask;
    std::vector<autoselect::Run> runs;
};

// Applies the enabled criteria in list order to a mask over the total beam, then finds the cropped
// runs within the limits. Reads session data only.
Evaluation evaluate(const DataManager& data, const AutoselectCriteria& criteria,
                    const autoselect::RunLimits& limits);

// One match per run, in order: no name, the run's cropped start and end, and the path of the first
// imported mass-spectrometer file whose span holds it (empty when none does). The caller owns them.
QList<OstrelSampleMetaData*> makeMatches(const DataManager& data, const std::vector<autoselect::Run>& runs);

// "Channel Comparator value; " for each enabled criterion (ranges "first to second").
QString criteriaSummary(const AutoselectCriteria& criteria);

} // namespace autoselecteval
