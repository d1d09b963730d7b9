#pragma once

#include "ostrelui_global.h"
#include "models/colormap.h"

#include <QAbstractListModel>

// The user's own colour maps, one per row, read from "Imaging/CustomColorMapsList" when the model is
// made and kept in memory; the owner stores colorMapsList() back under the same key.
//
// Roles: 0 and 258 the name, 256 the gradient (stops and colour interpolation), 257 the stops, 259 the
// stops' colours in position order, 260 the control points, 261 the point interpolation, 262 the
// colour interpolation, 263 the whole map. Roles 256, 257, 260, 261 and 262 can be set.
class OSTREL_UI_COMMON_EXPORT ColorMapsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        GradientRole = Qt::UserRole,
        StopsRole,
        NameRole,
        ColorListRole,
        ControlPointsRole,
        PointInterpolationRole,
        ColorInterpolationRole,
        ColorMapRole
    };

    explicit ColorMapsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Appends a map of that name with stops black, grey and white and no control points.
    void newColorMap(const QString& name);
    void removeColorMap(int row);
    void renameColorMap(int row, const QString& name);
    ColorMapsList colorMapsList() const { return m_maps; }

private:
    bool validRow(int row) const { return row >= 0 && row < m_maps.size(); }

    ColorMapsList m_maps;
};
