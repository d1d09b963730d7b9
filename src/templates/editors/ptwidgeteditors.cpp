#include "ptwidgeteditors.h"

#include "../ptaction.h"
#include "../pteditor.h"
#include "ptcalculatoractionwidget.h"
#include "ptdatabaseexportactionwidget.h"
#include "ptdrsactionwidget.h"
#include "ptimportactionwidget.h"
#include "ptimportlogactionwidget.h"
#include "ptpauseactionwidget.h"
#include "ptpythonactionwidget.h"
#include "ptqaqcactionwidget.h"
#include "ptsavelogactionwidget.h"
#include "ptsavesessionactionwidget.h"

#include <atomic>

namespace {
QObject* make(int type, const QVariantMap& s)
{
    switch (type) {
    case PTAction::ImportMS: return new PTImportActionWidget(s);
    case PTAction::ImportLaserLog: return new PTImportLogActionWidget(s);
    case PTAction::RunDRS: return new PTDRSActionWidget(s);
    case PTAction::Pause: return new PTPauseActionWidget(s);
    case PTAction::Python: return new PTPythonActionWidget(s);
    case PTAction::QAQC: return new PTQAQCActionWidget(s);
    case PTAction::SaveLog: return new PTSaveLogActionWidget(s);
    case PTAction::SaveSession: return new PTSaveSessionActionWidget(s);
    case PTAction::Calculator: return new PTCalculatorActionWidget(s);
    case PTAction::Database: return new PTDatabaseExportActionWidget(s);
    default: return nullptr;
    }
}
} // namespace

void PTWidgetEditors::install()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    PTEditors::setWidgetFactory(&make);
}
