#pragma once

#include "ostrelui_global.h"
#include "records/autoselectcriterion.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariantList>

class OstrelSampleMetaData;

// The criteria of an automatic selection as an editable table: channel, comparator and value(s),
// with the enabled flag as the row's check box. Shows a caller's list, or a list of its own when
// made with a parent only (as scripts make it).
class OSTREL_UI_COMMON_EXPORT ASCriteriaModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ASCriteriaModel(QList<AutoselectCriterion*>* criteria, QObject* parent = nullptr);
    explicit ASCriteriaModel(QObject* parent = nullptr);
    ~ASCriteriaModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The value column reads one or two signed decimals (with exponent) from the text: "10 to 20",
    // "10 - 20" and "10;20" give 10 and 20; one number leaves the second value NaN.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setCriteriaList(QList<AutoselectCriterion*>* criteria);

public slots:
    void resetModel();
    QVariantList criteriaAsVariantList();

private:
    AutoselectCriterion* criterionAt(const QModelIndex& index) const;

    QList<AutoselectCriterion*>* m_criteria = nullptr;
    QList<AutoselectCriterion*>* m_ownList = nullptr;
};

// The samples an automatic search found, to be ticked for use: number, start, end (local times to the
// millisecond, every one with three decimals), duration, file.
class OSTREL_UI_COMMON_EXPORT ASMatchesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ASMatchesModel(QList<OstrelSampleMetaData*>* matches, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QList<OstrelSampleMetaData*> selectedMatches() const { return m_ticked; }
    // Ticks these matches, in this order, and no others (matches not in the list are skipped).
    void setSelectedMatches(const QList<OstrelSampleMetaData*>& ticked);

public slots:
    void resetModel();
    void selectAll();
    void selectNone();

private:
    QList<OstrelSampleMetaData*>* m_matches = nullptr;
    QList<OstrelSampleMetaData*> m_ticked;
};
