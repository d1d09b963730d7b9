#include "records/selectionfilter.h"

#include <stdexcept>

QList<QSharedPointer<Selection>> filterSelections(DataManager* dataManager,
                                                  const QList<QSharedPointer<Selection>>& selections,
                                                  const QString& expression)
{
    Q_UNUSED(dataManager)
    if (expression.trimmed().isEmpty())
        return selections;
    throw std::runtime_error(
        QStringLiteral("[SelectionGroup::selections] filter expressions are not supported yet: %1")
            .arg(expression)
            .toStdString());
}
