#pragma once

#include "ostrelui_global.h"

#include <QAbstractListModel>

// The data reduction schemes the plug-in host offers, one row per enabled scheme in name order: the
// name as display text, the plug-in's description record under the user role. Keeps no copy: every
// call asks the host again, and a change of the host's list resets the model from the event loop.
class OSTREL_UI_COMMON_EXPORT DRSListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DRSListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Every row whose scheme name equals the value's text; start, role, hits and flags are not used.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

private:
    void resetFromHost();
};
