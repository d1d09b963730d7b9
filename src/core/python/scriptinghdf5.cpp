// The scripting object's HDF5 helpers: groups, arrays, texts and attributes in any file a script
// names, through the core's HDF5 layer.

#include "python/ostrelpythoninterface.h"

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "hdf5/h5lock.h"
#include "hdf5/h5storedtype.h"
#include "python/numpyexchange.h"
#include "python/pythonheaders.h"
#include "python/pythonlogging.h"

#include <QFileInfo>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// Opens the file for writing, or creates it when it does not exist; an existing file is never
// truncated (one that is no HDF5 file fails to open and stays as it was).
std::unique_ptr<H5File> openForWriting(const QString& filePath)
{
    if (filePath.isEmpty())
        fail("Invalid hdf5 file path specified.");
    if (QFileInfo::exists(filePath))
        return std::make_unique<H5File>(filePath, H5File::ReadWrite);
    try {
        return std::make_unique<H5File>(filePath, H5File::CreateNew);
    } catch (const std::exception&) {
        // Made by someone else meanwhile: open what is there.
        if (QFileInfo::exists(filePath))
            return std::make_unique<H5File>(filePath, H5File::ReadWrite);
        throw;
    }
}

// Opens the file for writing, hands it to `write`, then closes it: the library writes much of what it
// holds only when the file closes, and a write the system refuses then (a full disk) must reach the
// script as an error naming the file and the reason, not vanish in a destructor. The objects `write`
// opens are its own locals, released before the close.
template <typename Write>
void writeFile(const QString& filePath, Write&& write)
{
    H5Lock lock;
    auto file = openForWriting(filePath);
    try {
        write(*file);
    } catch (const std::exception&) {
        // A write the system refused: the close names the file and the system's reason, where the
        // library's own error names neither.
        if (file->writeFailure().isEmpty()) throw;
        file->close();
        throw;
    }
    file->close();
}

// The object an attribute belongs to: the root for an empty target, a group of that path, or else
// the dataset named by the last part in the group named by the others (the root when they are empty).
struct AttributeHolder
{
    std::optional<H5Group> group;
    std::optional<H5DataSet> dataSet;
};

AttributeHolder holderOf(const H5File& file, const QString& target)
{
    AttributeHolder holder;
    const H5Group root = file.root();
    if (target.isEmpty() || target == QLatin1String("/")) {
        holder.group = root;
        return holder;
    }
    if (root.hasGroup(target)) {
        holder.group = root.group(target);
        return holder;
    }
    QStringList parts = target.split(QLatin1Char('/'));
    const QString name = parts.takeLast();
    const QString groupPath = parts.join(QLatin1Char('/'));
    const bool atRoot = groupPath.isEmpty() || groupPath == QLatin1String("/");
    holder.dataSet = atRoot ? root.dataSet(name) : root.group(groupPath).dataSet(name);
    return holder;
}

PyObject* noneWithDiagnostic(const std::exception& e)
{
    qCDebug(lcPython).noquote() << e.what();
    Py_RETURN_NONE;
}

} // namespace

void OstrelPythonInterface::createH5Group(const QString& filePath, const QString& groupPath)
{
    if (groupPath.isEmpty())
        fail("Invalid hdf5 group path specified.");
    if (filePath.isEmpty())
        fail("Invalid hdf5 file path specified.");
    writeFile(filePath, [&](H5File& file) { file.root().createGroup(groupPath); });
}

void OstrelPythonInterface::createH5Array(const QString& filePath, const QString& dataPath, PyObject* array)
{
    const QSharedPointer<OstrelArray> values = numpyToOstrelArray(array);
    writeFile(filePath, [&](H5File& file) {
        H5Group root = file.root();
        bool opened = false;
        try {
            H5DataSet existing = root.dataSet(dataPath);
            opened = true;
            const QVector<quint64> dims = existing.dimensions();
            if (dims.size() != 1 || dims.first() != values->n_elem)
                throw std::runtime_error("Array already exists but is the wrong size.");
            existing.write(values->memptr(), values->n_elem);
            return;
        } catch (const std::exception&) {
            // Not there, or of another size or type: a new dataset takes the place.
        }
        if (opened)
            root.remove(dataPath);
        root.writeDataSet(dataPath, *values);
    });
}

void OstrelPythonInterface::createH5String(const QString& filePath, const QString& datasetPath, const QString& value)
{
    if (datasetPath.isEmpty())
        fail("Invalid hdf5 dataset path specified.");
    writeFile(filePath, [&](H5File& file) {
        H5Group root = file.root();
        try {
            root.dataSet(datasetPath).writeText(value);
            return;
        } catch (const std::exception&) {
            // Not there yet (or no text dataset, whose creation then fails with the library's error).
        }
        root.writeText(datasetPath, value);
    });
}

void OstrelPythonInterface::createH5Attr(const QString& filePath, const QString& target, const QString& attrName,
                                         PyObject* value)
{
    // The kind is decided before the file is touched: a float, a 32-bit int or a text.
    enum class Kind { Double, Int, Text } kind;
    double number = 0.0;
    qint32 integer = 0;
    QString text;
    if (!value || PyBool_Check(value) || value == Py_None) {
        fail("Unsupported data type for hdf5 attribute.");
    } else if (PyLong_Check(value)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (overflow || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) {
            PyErr_Clear();
            fail("Unsupported data type for hdf5 attribute.");
        }
        kind = Kind::Int;
        integer = qint32(v);
    } else if (PyFloat_Check(value)) {
        kind = Kind::Double;
        number = PyFloat_AsDouble(value);
    } else if (PyUnicode_Check(value)) {
        kind = Kind::Text;
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
        if (!utf8) {
            PyErr_Clear();
            fail("Unsupported data type for hdf5 attribute.");
        }
        text = QString::fromUtf8(utf8, int(size));
    } else {
        fail("Unsupported data type for hdf5 attribute.");
    }

    writeFile(filePath, [&](H5File& file) {
        AttributeHolder holder = holderOf(file, target);
        const auto write = [&](auto& object) {
            switch (kind) {
            case Kind::Double:
                object.setAttribute(attrName, number);
                break;
            case Kind::Int:
                object.setAttribute(attrName, integer);
                break;
            case Kind::Text:
                object.setAttribute(attrName, text);
                break;
            }
        };
        if (holder.group)
            write(*holder.group);
        else
            write(*holder.dataSet);
    });
}

PyObject* OstrelPythonInterface::getH5Array(const QString& filePath, const QString& dataPath) const
{
    try {
        auto values = QSharedPointer<OstrelArray>::create();
        {
            H5Lock lock;
            H5File file(filePath, H5File::ReadOnly);
            const H5DataSet dataSet = file.root().dataSet(dataPath);
            int longDimensions = 0;
            for (quint64 d : dataSet.dimensions())
                longDimensions += d > 1 ? 1 : 0;
            if (longDimensions > 1)
                throw std::runtime_error("The dataset is not one-dimensional.");
            dataSet.read(*values);
        }
        PyObject* array = ostrelArrayToNumpy(values, false);
        if (!array)
            PyErr_Clear();
        if (!array)
            Py_RETURN_NONE;
        return array;
    } catch (const std::exception& e) {
        return noneWithDiagnostic(e);
    }
}

PyObject* OstrelPythonInterface::getH5String(const QString& filePath, const QString& datasetPath) const
{
    try {
        const QStringList parts = datasetPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            fail("Invalid hdf5 dataset path specified.");
        QString text;
        {
            H5Lock lock;
            H5File file(filePath, H5File::ReadOnly);
            const H5Group root = file.root();
            const QString name = parts.last();
            const H5DataSet dataSet =
                parts.size() == 1 ? root.dataSet(name) : root.group(parts.mid(0, parts.size() - 1).join(QLatin1Char('/'))).dataSet(name);
            text = dataSet.readText();
        }
        const QByteArray bytes = text.toUtf8();
        return PyUnicode_FromStringAndSize(bytes.constData(), bytes.size());
    } catch (const std::exception& e) {
        return noneWithDiagnostic(e);
    }
}

QVariant OstrelPythonInterface::getH5Attr(const QString& filePath, const QString& target, const QString& attrName) const
{
    H5Lock lock;
    H5File file(filePath, H5File::ReadOnly);
    const AttributeHolder holder = holderOf(file, target);
    const auto read = [&](const auto& object) -> QVariant {
        switch (object.attributeType(attrName)) {
        case H5StoredType::Float64:
            return object.numberAttribute(attrName);
        case H5StoredType::Int32:
            return int(object.numberAttribute(attrName));
        case H5StoredType::VariableUtf8Text:
            return object.textAttribute(attrName);
        default:
            fail("Unsupported data type for hdf5 attribute.");
        }
    };
    return holder.group ? read(*holder.group) : read(*holder.dataSet);
}
