#pragma once

#include "ostrelui_global.h"

#include <QTreeWidget>

// The tree of a plot's layers and, under each, the graphs, curves, error bars and text, line and
// rectangle items the layer draws. Dropping a node above or below another object, or onto a layer,
// moves the object in the plot's own drawing order; the dialog then rebuilds the tree from the plot.
class OSTREL_UI_COMMON_EXPORT PlotSettingsTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    // The node kinds, also the indices of the dialog's editor pages.
    enum NodeKind { LayerNode = 1, GraphNode = 2, TextNode = 3, LineNode = 4, ErrorBarsNode = 5, RectNode = 6,
                    CurveNode = 7 };
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int ObjectRole = Qt::UserRole + 1;
    static const char* const mimeType;

    explicit PlotSettingsTreeWidget(QWidget* parent = nullptr);

    // The node's object as a Qt object (null for an empty node).
    static QObject* nodeObject(const QTreeWidgetItem* node);
    // Moves the dragged node's object to where the node lands at target: above it, or below it
    // when below is set, for a child; the end of the layer for a layer node. False, with a debug
    // line, when the drop cannot be carried out.
    bool moveObject(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool below);

signals:
    void itemsRearranged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data, Qt::DropAction action) override;
    Qt::DropActions supportedDropActions() const override;

private:
    QTreeWidgetItem* m_draggedItem = nullptr;
};
