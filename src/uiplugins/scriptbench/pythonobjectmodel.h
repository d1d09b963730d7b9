#pragma once

#include "python/ostrelpyobject.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// One listed name of a Python namespace: its object (null when the look-up failed), its name, its
// kind (0 class, 1 function, 2 variable, 3 module) and its members.
struct PythonObjectItem
{
    enum Kind { Class = 0, Function = 1, Variable = 2, Module = 3 };

    OstrelPyObject object;
    QString name;
    std::vector<std::unique_ptr<PythonObjectItem>> children;
    PythonObjectItem* parent = nullptr;
    int kind = Variable;

    int row() const;
};

// The tree of what a Python module defines (variables, functions, classes, modules; classes and
// modules below a module with their own members, four levels deep at most), with the columns Name,
// Type and Size (the shape of array-like objects, the length of sized ones). A snapshot: rebuilt as a
// whole by refresh(). Names beginning with "__" are not listed.
class PythonObjectModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    PythonObjectModel(OstrelPyObject module, QObject* parent = nullptr);
    ~PythonObjectModel() override;

    void refresh();
    void setModule(OstrelPyObject module);
    OstrelPyObject module() const { return m_module; }
    PythonObjectItem* item(const QModelIndex& index) const;
    // All items below the root (for progress and benchmarks).
    int itemCount() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The Python type name of an object, and the Size text (empty for a null object).
    static QString typeName(const OstrelPyObject& object);
    static QString sizeText(const OstrelPyObject& object);

private:
    void populate(PythonObjectItem* item, int depth);
    PythonObjectItem* itemOrRoot(const QModelIndex& index) const;

    OstrelPyObject m_module;
    std::unique_ptr<PythonObjectItem> m_root;
};
