#include "models/invertablesortfilterproxymodel.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

InvertableSortFilterProxyModel::InvertableSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void InvertableSortFilterProxyModel::setAdvancedSearch(bool advanced)
{
    m_advanced = advanced;
    invalidate();
}

void InvertableSortFilterProxyModel::setAdvancedSearchCriteria(QList<QVariant> criteria)
{
    m_criteria = criteria;
    invalidate();
}

bool InvertableSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source) return true;
    const QString pattern = filterRegExp().pattern();
    bool textAccepted = false;
    if (m_regex && pattern.startsWith(QLatin1Char('!'))) {
        const QString text = source->index(sourceRow, filterKeyColumn(), sourceParent).data(Qt::DisplayRole).toString();
        const QRegularExpression inverted(pattern.mid(1));
        textAccepted = !inverted.match(text).hasMatch();
    } else {
        textAccepted = QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
    if (!textAccepted) return false;
    if (!m_advanced || m_criteria.isEmpty()) return true;
    for (const QVariant& c : m_criteria)
        if (!criterionHolds(c.toMap(), sourceRow, sourceParent)) return false;
    return true;
}

bool InvertableSortFilterProxyModel::criterionHolds(const QVariantMap& criterion, int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    const QString property = criterion.value(QStringLiteral("property")).toString();
    const QString comparator = criterion.value(QStringLiteral("comparator")).toString();
    const QVariant rawValue = criterion.value(QStringLiteral("value"));
    const QString valueText = rawValue.toString();

    int column = -1;
    for (int c = 0; c < source->columnCount(sourceParent); ++c)
        if (source->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == property) column = c;
    if (column < 0) {
        qDebug() << "No match for property" << property;
        return true;
    }
    const QString cellText = source->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
    bool cellNumeric = false;
    bool valueNumeric = false;
    const double cell = cellText.toDouble(&cellNumeric);
    const double value = rawValue.toDouble(&valueNumeric);
    const bool numeric = cellNumeric && valueNumeric;

    if (comparator == QLatin1String("=")) return numeric ? cell == value : cellText == valueText;
    if (comparator == QLatin1String("!=")) return numeric ? cell != value || std::isnan(cell) || std::isnan(value) : cellText != valueText;
    // Strict comparisons: "greater than" does not let an equal value through.
    if (comparator == QLatin1String(">")) return numeric ? cell > value : cellText > valueText;
    if (comparator == QLatin1String("<")) return numeric ? cell < value : cellText < valueText;
    if (comparator == QLatin1String("contains")) return cellText.contains(valueText);
    if (comparator == QLatin1String("does not contain")) return !cellText.contains(valueText);
    if (comparator == QLatin1String("in range") || comparator == QLatin1String("not in range")) {
        // "10, 20", "10 20" and "10,20" all give the bounds 10 and 20.
        static const QRegularExpression separators(QStringLiteral("[ ,]+"));
        const QStringList pieces = valueText.split(separators, Qt::SkipEmptyParts);
        if (pieces.size() < 2) return true;
        const double lower = pieces.at(0).toDouble();
        const double upper = pieces.at(1).toDouble();
        if (std::isnan(cell)) return true;
        if (comparator == QLatin1String("in range")) return !(cell < lower || cell > upper);
        return !(cell > lower && cell < upper);
    }
    return true;
}
