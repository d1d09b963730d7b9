#pragma once

#include "exporter/exportoptions.h"
#include "exporter/resulttable.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QSharedPointer>
#include <QString>

class Selection;
class TimeSeriesData;

// Where the laser was, and how large its spot, at every sample of the session's index time: the
// laser logs' positions and spot sizes interpolated linearly onto the index time (0 outside the
// logs' times). Gives the spot-size and position cells of the result table and the X, Y, Z of the
// time series.
class OSTREL_CORE_EXPORT LaserPositionTracks : public ResultTableBuilder::Placement
{
public:
    explicit LaserPositionTracks(const ExportOptions& options);

    // Builds the tracks from the session's laser logs. False, with one warning (origin given), when
    // no positions can be made: no laser log; no index time or "TotalBeam" channel; arrays of
    // different lengths; fewer than two distinct finite times.
    bool build(const QString& origin);
    bool isReady() const { return m_ready; }

    const OstrelArray& x() const { return m_x; }
    const OstrelArray& y() const { return m_y; }
    const OstrelArray& z() const { return m_z; }

    QString spotSize(const QSharedPointer<Selection>& selection) override;
    QVector<ResultCell> positions(const QSharedPointer<Selection>& selection) override;

    // The linear interpolation of (times, values) at `at`, 0 outside the times; the pairs need not be
    // ordered, repeated and non-finite times are passed over. Throws std::runtime_error for
    // arrays of different lengths or fewer than two distinct finite times.
    static OstrelArray interpolate(const OstrelArray& times, const OstrelArray& values, const OstrelArray& at);

private:
    // The selection's samples on the index time, first to last (backwards when last < first).
    arma::uvec span(const QSharedPointer<Selection>& selection) const;
    QString number(double v) const { return QString::number(v, 'g', 6); }

    ExportOptions m_options;
    bool m_ready = false;
    QSharedPointer<TimeSeriesData> m_totalBeam;
    OstrelArray m_x, m_y, m_z, m_width, m_height, m_shape;
};
