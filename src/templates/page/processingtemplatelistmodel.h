#pragma once

#include "../ptglobal.h"

#include <QAbstractListModel>
#include <QMetaObject>
#include <QPointer>

class ProcessingTemplate;

// The steps of a template as rows in run order, with the drag and drop that reorders them. Every
// call reads the template; the model keeps no copy of its list.
class OSTREL_PT_EXPORT ProcessingTemplateListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    ProcessingTemplateListModel(ProcessingTemplate* pt, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // The view's internal move: one row before the row destinationChild (the count: 1).
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

    ProcessingTemplate* processingTemplate() const { return m_template; }

public slots:
    void refresh();
    void updateAction(int actionIndex);
    void setTemplate(ProcessingTemplate* pt);

private:
    // Moves the step at source to stand before the row `before` (−1 or beyond the end: the end),
    // announced as a row move so selections follow the step.
    bool moveAction(int source, int before);
    bool locked() const;

    QPointer<ProcessingTemplate> m_template;
    QList<QMetaObject::Connection> m_connections;
};
