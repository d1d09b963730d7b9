#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"

#include <QString>

class DataManager;

// What a run that checked the selections (DataManager::checkSelections) reports when the check gave
// errors (sesERROR) or warnings (sesWARNING): the selections' own messages, each with its selection
// and group, the first few in group order, and how many more there are.
OSTREL_CORE_EXPORT QString selectionCheckReport(const DataManager& data, Selection::SelectionErrorStatus status);
