#pragma once

#include "ostrelui_global.h"

#include <QAbstractListModel>

// The enabled QA/QC modules of the plug-in manager, in name order: the name, and the module's
// metadata under the user role. Follows the manager's announcements.
class OSTREL_UI_COMMON_EXPORT QAQCModuleModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit QAQCModuleModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

public slots:
    void resetModel();
};
