#pragma once

#include "ostrelcore_global.h"

class DataManager;

// What every import leaves once its files are in, whichever road it came by (the Data page's import
// chain, a template's import step, an ImportBatch, a script's data.importData): each input channel's
// data and time bounds, then the index time and the total beam over the input channels, which the
// schemes, the selection tools and the corrections work on.
namespace importfinish {

// Finishes the import of the data manager's files. A total beam that cannot be formed is a warning in
// the log; the import stands.
OSTREL_CORE_EXPORT void finish(DataManager& data);

} // namespace importfinish
