#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class DataManager;

// The selections of the list that pass the filter expression; channels named in it are looked up in
// the data manager. Throws std::runtime_error on an expression it cannot read.
OSTREL_CORE_EXPORT QList<QSharedPointer<Selection>> filterSelections(DataManager* dataManager,
                                                                     const QList<QSharedPointer<Selection>>& selections,
                                                                     const QString& expression);
