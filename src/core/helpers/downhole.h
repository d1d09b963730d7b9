#pragma once

#include "ostrelcore_global.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QSharedPointer>

#include <armadillo>

#include <tuple>

namespace OstrelHelpers {

// The average down-hole profile of a channel over the group's selections (those without the linked
// flag): their values are pooled against the "BeamSeconds" channel, gross outliers against a running
// median of seven are dropped, the points with beam seconds in [0, maxBeamSeconds] are kept, and the
// cloud is averaged in bins one typical sample interval wide. Returns (mean beam seconds, mean value)
// of every non-empty bin, in bin order.
//
// Throws std::runtime_error when "BeamSeconds" is missing, when no point lies in range (after logging
// the error), when the channel and "BeamSeconds" give different numbers of values for a selection,
// and when the bin width is not a finite positive number.
OSTREL_CORE_EXPORT std::tuple<arma::vec, arma::vec> compileDownhole(QSharedPointer<SelectionGroup> group,
                                                                    QSharedPointer<TimeSeriesData> channel,
                                                                    double maxBeamSeconds);

// The same against the beam seconds given (a channel on the channel's points that need not be
// registered); a null one counts as missing.
OSTREL_CORE_EXPORT std::tuple<arma::vec, arma::vec>
compileDownhole(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel,
                double maxBeamSeconds, QSharedPointer<TimeSeriesData> beamSeconds);

} // namespace OstrelHelpers
