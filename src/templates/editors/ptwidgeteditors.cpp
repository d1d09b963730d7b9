#include "ptwidgeteditors.h"

#include "../ptaction.h"
#include "../pteditor.h"
#include "ptadjustselectionsactionwidget.h"
#include "ptaddselectionpropertiesactionwidget.h"
#include "ptautoselectionsactionwidget.h"
#include "ptcreateselectionsactionwidget.h"
#include "ptexportactionwidget.h"
#include "ptisactionwidget.h"
#include "ptlinkselectionsactionwidget.h"
#include "ptmoveselectionsactionwidget.h"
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
#include "ptunknownactionwidget.h"

#include <atomic>

namespace {
QObject* make(int type, const QVariantMap& s)
{
    switch (type) {
    case PTAction::ImportMS: return new PTImportActionWidget(s);
    case PTAction::ImportLaserLog: return new PTImportLogActionWidget(s);
    case PTAction::Export: return new PTExportActionWidget(s);
    case PTAction::AutoSelections: return new PTAutoSelectionsActionWidget(s);
    case PTAction::CreateSelections: return new PTCreateSelectionsActionWidget(s);
    case PTAction::MoveSelections: return new PTMoveSelectionsActionWidget(s);
    case PTAction::LinkSelections: return new PTLinkSelectionsActionWidget(s);
    case PTAction::AdjustSelections: return new PTAdjustSelectionsActionWidget(s);
    case PTAction::AddSelectionProperties: return new PTAddSelectionPropertiesActionWidget(s);
    case PTAction::LoadISValues: return new PTISActionWidget(s);
    case PTAction::RunDRS: return new PTDRSActionWidget(s);
    case PTAction::Pause: return new PTPauseActionWidget(s);
    case PTAction::Python: return new PTPythonActionWidget(s);
    case PTAction::QAQC: return new PTQAQCActionWidget(s);
    case PTAction::SaveLog: return new PTSaveLogActionWidget(s);
    case PTAction::SaveSession: return new PTSaveSessionActionWidget(s);
    case PTAction::Calculator: return new PTCalculatorActionWidget(s);
    case PTAction::Database: return new PTDatabaseExportActionWidget(s);
    // The stand-in of a step whose kind cannot be made.
    case PTAction::SyncInstruments:
    case PTAction::JavaScript:
    case PTAction::Undefined: return new PTUnknownActionWidget(s);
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
