/*
 * Turns a statistics method into its display text through one switch over the enum, looking the
 * English text up in the installed translations at each call, so the result follows the language
 * in use at that moment.
 */
#include "records/statsmethodnames.h"

#include <QCoreApplication>

QString statsMethodName(TimeSeriesData::StatsMethod method)
{
    // The texts belong to the "TimeSeriesData" translation context; without a matching translation
    // the English text itself comes back.
    const auto tr = [](const char* text) { return QCoreApplication::translate("TimeSeriesData", text); };
    // No default label, so a compiler that checks enum switches can warn about a method without a
    // case.
    switch (method) {
    case TimeSeriesData::smMeanNoOutlierRejection: return tr("Mean no outlier reject");
    case TimeSeriesData::smMean2SDOutlierRejection: return tr("Mean with 2 S.D. outlier reject");
    case TimeSeriesData::smMean3SDOutlierRejection: return tr("Mean with 3 S.D. outlier reject");
    case TimeSeriesData::smMedianMADNoOutlierRejection: return tr("Median with MAD error no outlier reject");
    case TimeSeriesData::smMedianMAD2SDOutlierRejection: return tr("Median with MAD error 2 S.D. outlier reject");
    case TimeSeriesData::smMedianMAD3SDOutlierRejection: return tr("Median with MAD error 3 S.D. outlier reject");
    case TimeSeriesData::smGeoMeanNoOutlierRejection: return tr("Geometric mean no outlier reject");
    case TimeSeriesData::smGeoMean2SDOutlierRejection: return tr("Geometric mean with 2 S.D. outlier reject");
    case TimeSeriesData::smGeoMean3SDOutlierRejection: return tr("Geometric mean with 3 S.D. outlier reject");
    case TimeSeriesData::Default: return tr("The method of the selection's segment");
    }
    return QString::number(int(method));
}
