#include "autoselect.h"

#include "autoselectfrombeamwidget.h"
#include "commonui/frontdialogs.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"

#include <QMessageBox>

Autoselect::Autoselect()
    : PluginInterface(
          uitool::toolMetaData(QStringLiteral("Autoselect"),
                               QStringLiteral("Creates selections from criteria on channel values.")))
{
}

QObject* Autoselect::create()
{
    return OstrelPlugin::newInstance<Autoselect>();
}

UIElements Autoselect::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Selections"), tr("Selections from criteria"),
                                      [this]() { createAutoselect(); });
}

void Autoselect::createAutoselect()
{
    DataManager* data = Session().data();
    bool indexed = false;
    try {
        indexed = data && data->indexTime();
    } catch (const std::runtime_error&) {
    }
    if (!indexed || data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes) == 0) {
        frontdialogs::information(nullptr, tr("Automatic Selections"),
                                 tr("Import data first: automatic selections need the session's channels."));
        return;
    }
    auto* window = new AutoselectFromBeamWidget(data, Session().RMs(), nullptr);
    uitool::makeToolWindow(window, tr("Automatic Selections"), true);
    uitool::showToolWindow(window);
}
