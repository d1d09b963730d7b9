/*
 * Turns a numeric step type and a name into the matching concrete action, handed back through a
 * shared pointer to the common base class.
 */
#include "../processingtemplate.h"
#include "ptactions.h"

QSharedPointer<PTAction> ProcessingTemplate::createAction(int type, const QString& name)
{
    // The switch is on a plain int, so the compiler does not report an enumerator that has no case
    // here; a new action type without its own line ends in the default.
    switch (type) {
    // The type is not passed on: PTImportAction's constructor sets ImportMS itself, so the case
    // label and the type set there must agree.
    case PTAction::ImportMS: return QSharedPointer<PTImportAction>::create(name);
    case PTAction::ImportLaserLog: return QSharedPointer<PTImportLogAction>::create(name);
    case PTAction::Export: return QSharedPointer<PTExportAction>::create(name);
    case PTAction::AutoSelections: return QSharedPointer<PTAutoSelectionsAction>::create(name);
    case PTAction::CreateSelections: return QSharedPointer<PTCreateSelectionsAction>::create(name);
    case PTAction::MoveSelections: return QSharedPointer<PTMoveSelectionsAction>::create(name);
    case PTAction::LinkSelections: return QSharedPointer<PTLinkSelectionsAction>::create(name);
    case PTAction::AdjustSelections: return QSharedPointer<PTAdjustSelectionsAction>::create(name);
    case PTAction::AddSelectionProperties: return QSharedPointer<PTAddSelectionPropertiesAction>::create(name);
    case PTAction::LoadISValues: return QSharedPointer<PTISAction>::create(name);
    case PTAction::RunDRS: return QSharedPointer<PTDRSAction>::create(name);
    case PTAction::Pause: return QSharedPointer<PTPauseAction>::create(name);
    case PTAction::Python: return QSharedPointer<PTPythonAction>::create(name);
    case PTAction::QAQC: return QSharedPointer<PTQAQCAction>::create(name);
    case PTAction::SaveLog: return QSharedPointer<PTSaveLogAction>::create(name);
    case PTAction::SaveSession: return QSharedPointer<PTSaveSessionAction>::create(name);
    case PTAction::Calculator: return QSharedPointer<PTCalculatorAction>::create(name);
    case PTAction::Database: return QSharedPointer<PTDatabaseExportAction>::create(name);
    // An unknown number gives a null pointer, not an exception, so callers must test the result
    // before using it.
    default: return QSharedPointer<PTAction>();
    }
}
