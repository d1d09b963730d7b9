// The U-Pb scheme's error correlations: associated results per selection, once the final ratios exist.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "sessionmanager.h"

// Registers the error correlations after checking that the four final ratio channels exist under
// any time series type. If one is missing it warns once and returns, so
// registerCorrelationResults() runs with all four channels present or not at all.
void UPbGeochronology::registerAssociatedResults()
{
    DataManager* data = Session().data();
    for (const char* name : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206", "Final U238/Pb206"}) {
        if (!data->timeSeriesExists(QString::fromLatin1(name), TimeSeriesData::AllTimeSeriesTypes)) {
            ResultWarnings::warn(tr("Could not find channels to register associated results for U-Pb DRS"),
                                 QStringLiteral("UPbGeochronology::registerAssociatedResults"));
            return;
        }
    }
    registerCorrelationResults();
}
