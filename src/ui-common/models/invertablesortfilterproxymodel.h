#pragma once

#include "ostrelui_global.h"

#include <QSortFilterProxyModel>
#include <QVariantList>

// The sort and filter proxy of the sample lists: the base text filter, an inverted regular-expression
// search ("!" followed by the expression keeps the rows that do not match), and an advanced search of
// (property, comparator, value) criteria on the source's columns, all of which must hold. The
// comparators are "=", "!=", ">", "<", "in range", "not in range", "contains" and "does not contain";
// numbers compare as numbers when both sides are numbers, texts otherwise.
class OSTREL_UI_COMMON_EXPORT InvertableSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit InvertableSortFilterProxyModel(QObject* parent = nullptr);

    // Takes effect with the next filter text, which the owner sets right after.
    void enableRegex(bool enable) { m_regex = enable; }
    void setAdvancedSearch(bool advanced);
    // Each element a map with "property" (a column title), "comparator" and "value".
    void setAdvancedSearchCriteria(QList<QVariant> criteria);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool criterionHolds(const QVariantMap& criterion, int sourceRow, const QModelIndex& sourceParent) const;

    bool m_regex = false;
    bool m_advanced = false;
    QVariantList m_criteria;
};
