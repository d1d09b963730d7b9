#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

// Shows and edits the properties of several objects at once: the dynamic properties they carry and
// special properties the owner defines as reading and writing functions. Rows: the special
// properties, the dynamic ones (sorted by name), then "Add property"; columns: name, value (merged
// over the objects) and a remove icon. Removals go through the application's undo stack.
class OSTREL_UI_COMMON_EXPORT ObjectPropertiesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum PropertyFlag { ReadOnly = 1, Removable = 2, FirstObjectOnly = 4, IsDynamic = 8 };
    Q_ENUM(PropertyFlag)

    struct ObjectProperty
    {
        QString name;
        std::function<QVariant(QSharedPointer<QObject>)> getter;
        std::function<void(QSharedPointer<QObject>, QVariant)> setter;
        int flags = 0;
    };

    explicit ObjectPropertiesModel(bool flag = false, QObject* parent = nullptr);

    void setObjects(const QList<QSharedPointer<QObject>>& objects);
    QList<QSharedPointer<QObject>> objects() const { return m_objects; }

    void addSpecialProperty(const ObjectProperty& property);
    void removeSpecialProperty(int row);
    void addDynamicProperty();
    void removeDynamicProperty(int index);
    void setDynamicPropertiesToExclude(const QStringList& names);
    void doActionForIndex(const QModelIndex& index);
    QVariant objectsPropertyToVariant(const ObjectProperty& property) const;

    // The display text of a value, also inside lists and maps.
    static QString displayText(const QVariant& value);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    Q_INVOKABLE void updateProperties();

signals:
    void propertyAdded(QString propertyName);

private:
    void rebuildDynamicRows();
    // The row's property, or null for the "Add property" row and rows outside the table.
    const ObjectProperty* propertyAt(int row) const;
    bool isAddRow(int row) const;

    bool m_flag = false;
    QList<ObjectProperty> m_special;
    QList<ObjectProperty> m_dynamic;
    QStringList m_excluded;
    QList<QSharedPointer<QObject>> m_objects;
    bool m_resetting = false;
};

Q_DECLARE_METATYPE(ObjectPropertiesModel::ObjectProperty)
