#include "delegates/comparatordelegate.h"

#include "records/autoselectcriterion.h"

#include <QMetaEnum>

ComparatorDelegate::ComparatorDelegate(QObject* parent)
    : EnumDelegate(QMetaEnum::fromType<AutoselectCriterion::Comparator>(), parent)
{
}
