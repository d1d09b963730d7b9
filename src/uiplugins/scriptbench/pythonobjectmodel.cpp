#include "pythonobjectmodel.h"

#include "python/ostrelpygil.h"
#include "python/pythonheaders.h"

#include <QSet>

namespace {

constexpr int kMaxDepth = 3;

QString textOf(PyObject* object)
{
    if (!object)
        return QString();
    PyObject* s = PyObject_Str(object);
    if (!s) {
        PyErr_Clear();
        return QString();
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s, &size);
    QString text = utf8 ? QString::fromUtf8(utf8, int(size)) : QString();
    if (!utf8)
        PyErr_Clear();
    Py_DECREF(s);
    return text;
}

// Calls the attribute (a dotted name) of the object without arguments; null on any failure.
PyObject* callDotted(PyObject* object, const QStringList& path)
{
    PyObject* current = object;
    Py_INCREF(current);
    for (const QString& part : path) {
        PyObject* next = PyObject_GetAttrString(current, part.toUtf8().constData());
        Py_DECREF(current);
        if (!next) {
            PyErr_Clear();
            return nullptr;
        }
        current = next;
    }
    PyObject* result = PyObject_CallNoArgs(current);
    Py_DECREF(current);
    if (!result)
        PyErr_Clear();
    return result;
}

} // namespace

int PythonObjectItem::row() const
{
    if (!parent)
        return 0;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return 0;
}

PythonObjectModel::PythonObjectModel(OstrelPyObject module, QObject* parent)
    : QAbstractItemModel(parent)
    , m_module(std::move(module))
{
    refresh();
}

PythonObjectModel::~PythonObjectModel()
{
    OstrelPyGil gil;
    m_root.reset();
}

void PythonObjectModel::setModule(OstrelPyObject module)
{
    m_module = std::move(module);
}

void PythonObjectModel::refresh()
{
    beginResetModel();
    {
        OstrelPyGil gil;
        m_root.reset();
        m_root = std::make_unique<PythonObjectItem>();
        m_root->object = m_module;
        m_root->name = QStringLiteral("root");
        m_root->kind = PythonObjectItem::Module;
        if (m_module)
            populate(m_root.get(), 0);
    }
    endResetModel();
}

void PythonObjectModel::populate(PythonObjectItem* item, int depth)
{
    // An item whose object could not be looked up has no members (never the module's in its place).
    if (depth > kMaxDepth || !item->object)
        return;
    PyObject* object = item->object.object();
    PyObject* names = PyObject_Dir(object);
    if (!names) {
        PyErr_Clear();
        return;
    }
    struct Entry
    {
        QString name;
        PyObject* value; // new reference or null
        int kind;
    };
    std::vector<Entry> byKind[4];
    const Py_ssize_t n = PyList_Check(names) ? PyList_GET_SIZE(names) : 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* nameObject = PyList_GET_ITEM(names, i);
        if (!PyUnicode_Check(nameObject))
            continue;
        const char* utf8 = PyUnicode_AsUTF8(nameObject);
        if (!utf8) {
            PyErr_Clear();
            continue;
        }
        if (utf8[0] == '_' && utf8[1] == '_')
            continue;
        PyObject* value = PyObject_GetAttr(object, nameObject);
        int kind = PythonObjectItem::Variable;
        if (!value) {
            PyErr_Clear();
        } else if (PyModule_Check(value)) {
            kind = PythonObjectItem::Module;
        } else if (PyType_Check(value)) {
            kind = PythonObjectItem::Class;
        } else if (PyCallable_Check(value)) {
            kind = PythonObjectItem::Function;
        }
        byKind[kind].push_back({QString::fromUtf8(utf8), value, kind});
    }
    Py_DECREF(names);

    QSet<QString> seen;
    std::vector<PythonObjectItem*> expand;
    for (int kind : {int(PythonObjectItem::Variable), int(PythonObjectItem::Function), int(PythonObjectItem::Class),
                     int(PythonObjectItem::Module)}) {
        for (Entry& e : byKind[kind]) {
            const bool checked = kind == PythonObjectItem::Class || kind == PythonObjectItem::Module;
            if (checked && seen.contains(e.name)) {
                Py_XDECREF(e.value);
                continue;
            }
            seen.insert(e.name);
            auto child = std::make_unique<PythonObjectItem>();
            child->object = e.value ? OstrelPyObject::fromNewReference(e.value) : OstrelPyObject();
            child->name = e.name;
            child->kind = kind;
            child->parent = item;
            if (checked && item->kind == PythonObjectItem::Module)
                expand.push_back(child.get());
            item->children.push_back(std::move(child));
        }
    }
    for (PythonObjectItem* child : expand)
        populate(child, depth + 1);
}

PythonObjectItem* PythonObjectModel::item(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<PythonObjectItem*>(index.internalPointer()) : nullptr;
}

PythonObjectItem* PythonObjectModel::itemOrRoot(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<PythonObjectItem*>(index.internalPointer()) : m_root.get();
}

int PythonObjectModel::itemCount() const
{
    int count = 0;
    std::vector<const PythonObjectItem*> stack{m_root.get()};
    while (!stack.empty()) {
        const PythonObjectItem* it = stack.back();
        stack.pop_back();
        for (const auto& child : it->children) {
            ++count;
            stack.push_back(child.get());
        }
    }
    return count;
}

QModelIndex PythonObjectModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    PythonObjectItem* p = itemOrRoot(parent);
    if (!p || row >= int(p->children.size()))
        return QModelIndex();
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex PythonObjectModel::parent(const QModelIndex& index) const
{
    PythonObjectItem* it = item(index);
    if (!it || !it->parent || it->parent == m_root.get())
        return QModelIndex();
    return createIndex(it->parent->row(), 0, it->parent);
}

int PythonObjectModel::rowCount(const QModelIndex& parent) const
{
    PythonObjectItem* p = itemOrRoot(parent);
    return p ? int(p->children.size()) : 0;
}

int PythonObjectModel::columnCount(const QModelIndex&) const
{
    return 3;
}

QString PythonObjectModel::typeName(const OstrelPyObject& object)
{
    if (!object)
        return QString();
    OstrelPyGil gil;
    return QString::fromUtf8(Py_TYPE(object.object())->tp_name);
}

QString PythonObjectModel::sizeText(const OstrelPyObject& object)
{
    if (!object)
        return QString();
    OstrelPyGil gil;
    PyObject* shape = callDotted(object.object(), {QStringLiteral("shape"), QStringLiteral("__repr__")});
    QString text = textOf(shape);
    Py_XDECREF(shape);
    if (text.startsWith(QLatin1Char('<')))
        text.clear();
    if (text.isEmpty()) {
        PyObject* length = callDotted(object.object(), {QStringLiteral("__len__")});
        text = textOf(length);
        Py_XDECREF(length);
    }
    return text;
}

QVariant PythonObjectModel::data(const QModelIndex& index, int role) const
{
    PythonObjectItem* it = item(index);
    if (!it || role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return it->name;
    case 1:
        return typeName(it->object);
    case 2:
        return sizeText(it->object);
    default:
        return QVariant();
    }
}

QVariant PythonObjectModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Type");
    case 2:
        return tr("Size");
    default:
        return QVariant();
    }
}

Qt::ItemFlags PythonObjectModel::flags(const QModelIndex& index) const
{
    return QAbstractItemModel::flags(index);
}
