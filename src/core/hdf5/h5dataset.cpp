#include "hdf5/h5dataset.h"

#include "hdf5/h5internal.h"

#include <H5Cpp.h>

#include <algorithm>

using namespace h5internal;

namespace {

quint64 elementsOf(const H5::DataSet& ds)
{
    return quint64(ds.getSpace().getSimpleExtentNpoints());
}

void requireNumbers(const H5::DataSet& ds)
{
    const H5T_class_t kind = ds.getTypeClass();
    if (kind != H5T_INTEGER && kind != H5T_FLOAT)
        throw H5Error(
            toStd(QStringLiteral("the dataset %1 does not hold numbers").arg(fromStd(ds.getObjName()))));
    requireSoundNumberType(ds.getDataType().getId(), QStringLiteral("The HDF5 dataset %1 of %2")
                                                         .arg(pathForMessage(ds), fileNameOf(ds)));
}

template <typename T> void readNumbers(const H5::DataSet& ds, std::vector<T>& values)
{
    guarded([&] { return QStringLiteral("Could not read the HDF5 dataset %1").arg(pathForMessage(ds)); },
            [&] {
                requireNumbers(ds);
                const quint64 n = elementsOf(ds);
                requireStored(ds, n);
                values.resize(size_t(n));
                if (!values.empty()) ds.read(values.data(), nativeType<T>());
            });
}

} // namespace

H5DataSet::H5DataSet(const H5::DataSet& dataSet)
{
    H5Lock lock;
    m_dataSet = std::make_unique<H5::DataSet>(dataSet);
}

H5DataSet::H5DataSet(const H5DataSet& other)
{
    H5Lock lock;
    m_dataSet = std::make_unique<H5::DataSet>(*other.m_dataSet);
}

H5DataSet& H5DataSet::operator=(const H5DataSet& other)
{
    H5Lock lock;
    if (this != &other) *m_dataSet = *other.m_dataSet;
    return *this;
}

H5DataSet::~H5DataSet()
{
    H5Lock lock;
    // A close that fails (its last data could not be written) is the file's to report
    // (H5File::writeFailure), not the console's.
    H5::Exception::dontPrint();
    try {
        if (m_dataSet) m_dataSet->close();
    } catch (const H5::Exception&) {
    }
    m_dataSet.reset();
}

QString H5DataSet::path() const
{
    return guarded(QStringLiteral("Could not read the name of an HDF5 dataset"),
                   [&] { return fromStd(m_dataSet->getObjName()); });
}

QString H5DataSet::name() const
{
    return ownName(path());
}

QVector<quint64> H5DataSet::dimensions() const
{
    return guarded(QStringLiteral("Could not read the extent of the HDF5 dataset"), [&] {
        const H5::DataSpace space = m_dataSet->getSpace();
        const int rank = space.getSimpleExtentNdims();
        std::vector<hsize_t> dims(size_t(std::max(rank, 0)));
        if (rank > 0) space.getSimpleExtentDims(dims.data());
        QVector<quint64> result;
        for (hsize_t d : dims)
            result.append(quint64(d));
        return result;
    });
}

int H5DataSet::rank() const
{
    return guarded(QStringLiteral("Could not read the extent of the HDF5 dataset"),
                   [&] { return m_dataSet->getSpace().getSimpleExtentNdims(); });
}

quint64 H5DataSet::storageSize() const
{
    return guarded(QStringLiteral("Could not read the storage of the HDF5 dataset"),
                   [&] { return quint64(m_dataSet->getStorageSize()); });
}

H5StoredType H5DataSet::storedType() const
{
    return guarded(QStringLiteral("Could not read the type of the HDF5 dataset"),
                   [&] { return h5internal::storedType(*m_dataSet); });
}

quint64 H5DataSet::elementCount() const
{
    return guarded(QStringLiteral("Could not read the extent of the HDF5 dataset"),
                   [&] { return elementsOf(*m_dataSet); });
}

QVector<quint64> H5DataSet::chunkDimensions() const
{
    return guarded(QStringLiteral("Could not read the layout of the HDF5 dataset"), [&] {
        QVector<quint64> result;
        const H5::DSetCreatPropList plist = m_dataSet->getCreatePlist();
        if (plist.getLayout() != H5D_CHUNKED) return result;
        const int rank = m_dataSet->getSpace().getSimpleExtentNdims();
        std::vector<hsize_t> dims(size_t(std::max(rank, 1)));
        plist.getChunk(rank, dims.data());
        for (int i = 0; i < rank; ++i)
            result.append(quint64(dims[size_t(i)]));
        return result;
    });
}

int H5DataSet::deflateLevel() const
{
    return guarded(QStringLiteral("Could not read the filters of the HDF5 dataset"), [&] {
        const H5::DSetCreatPropList plist = m_dataSet->getCreatePlist();
        const int filters = plist.getNfilters();
        for (int i = 0; i < filters; ++i) {
            unsigned flags = 0;
            unsigned config = 0;
            unsigned values[8] = {};
            size_t count = 8;
            char name[64] = {};
            if (plist.getFilter(i, flags, count, values, sizeof(name), name, config) == H5Z_FILTER_DEFLATE)
                return count > 0 ? int(values[0]) : 0;
        }
        return -1;
    });
}

bool H5DataSet::holdsText() const
{
    return guarded(QStringLiteral("Could not read the type of the HDF5 dataset"),
                   [&] { return m_dataSet->getTypeClass() == H5T_STRING; });
}

void H5DataSet::read(std::vector<double>& values) const
{
    readNumbers(*m_dataSet, values);
}
void H5DataSet::read(std::vector<float>& values) const
{
    readNumbers(*m_dataSet, values);
}
void H5DataSet::read(std::vector<qint64>& values) const
{
    readNumbers(*m_dataSet, values);
}
void H5DataSet::read(std::vector<qint32>& values) const
{
    readNumbers(*m_dataSet, values);
}
void H5DataSet::read(std::vector<qint16>& values) const
{
    readNumbers(*m_dataSet, values);
}
void H5DataSet::read(std::vector<quint16>& values) const
{
    readNumbers(*m_dataSet, values);
}
void H5DataSet::read(std::vector<quint8>& values) const
{
    readNumbers(*m_dataSet, values);
}

void H5DataSet::read(OstrelArray& values) const
{
    H5Lock lock;
    const quint64 n = elementCount();
    guarded([&] { return QStringLiteral("Could not read the HDF5 dataset %1").arg(pathForMessage(*m_dataSet)); },
            [&] { requireStored(*m_dataSet, n); });
    OstrelArray read(n);
    this->read(read.memptr(), n);
    values = std::move(read);
}

void H5DataSet::read(double* values, quint64 n) const
{
    guarded(
        [&] { return QStringLiteral("Could not read the HDF5 dataset %1").arg(pathForMessage(*m_dataSet)); },
        [&] {
            requireNumbers(*m_dataSet);
            const quint64 stored = elementsOf(*m_dataSet);
            if (stored != n)
                throw H5Error(
                    toStd(QStringLiteral("it holds %1 elements, not %2").arg(stored).arg(n)));
            requireStored(*m_dataSet, n);
            if (n > 0) m_dataSet->read(values, H5::PredType::NATIVE_DOUBLE);
        });
}

QStringList H5DataSet::readStrings() const
{
    return readStrings(std::numeric_limits<quint64>::max());
}

QStringList H5DataSet::readStrings(quint64 maxBytes) const
{
    return guarded(
        [&] { return QStringLiteral("Could not read the HDF5 dataset %1").arg(pathForMessage(*m_dataSet)); },
        [&] {
            if (m_dataSet->getTypeClass() != H5T_STRING) throw H5Error("it does not hold text");
            const quint64 n = elementsOf(*m_dataSet);
            requireStored(*m_dataSet, n);
            const H5::DSetMemXferPropList transfer = textTransfer(n);
            const auto read = [&](const H5::DataType& type, void* buffer) {
                m_dataSet->read(buffer, type, H5::DataSpace::ALL, H5::DataSpace::ALL, transfer);
            };
            const H5::StrType stored = m_dataSet->getStrType();
            requireBoundedTexts(*m_dataSet, stored, size_t(n), read,
                                QStringLiteral("Could not read the HDF5 dataset %1 of %2")
                                    .arg(pathForMessage(*m_dataSet), fileNameOf(*m_dataSet)),
                                maxBytes);
            return h5internal::readStrings(stored, size_t(n), read);
        });
}

void H5DataSet::write(const double* values, quint64 n)
{
    guarded(
        [&] { return QStringLiteral("Could not write the HDF5 dataset %1").arg(pathForMessage(*m_dataSet)); },
        [&] {
            requireNumbers(*m_dataSet);
            const quint64 stored = elementsOf(*m_dataSet);
            if (stored != n)
                throw H5Error(toStd(QStringLiteral("it holds %1 elements, not %2").arg(stored).arg(n)));
            if (n > 0) m_dataSet->write(values, H5::PredType::NATIVE_DOUBLE);
        });
}

void H5DataSet::writeText(const QString& text)
{
    guarded(
        [&] { return QStringLiteral("Could not write the HDF5 dataset %1").arg(pathForMessage(*m_dataSet)); },
        [&] {
            if (m_dataSet->getTypeClass() != H5T_STRING || elementsOf(*m_dataSet) != 1)
                throw H5Error("it is no dataset of one text");
            const H5::StrType type = h5internal::utf8Type();
            const QByteArray bytes = text.toUtf8();
            const char* data = bytes.constData();
            m_dataSet->write(static_cast<const void*>(&data), type, H5::DataSpace::ALL, H5::DataSpace::ALL,
                             textTransfer(1));
        });
}

QString H5DataSet::readText() const
{
    return readText(std::numeric_limits<quint64>::max());
}

QString H5DataSet::readText(quint64 maxBytes) const
{
    H5Lock lock;
    const QStringList texts = readStrings(maxBytes);
    return texts.isEmpty() ? QString() : texts.first();
}

bool H5DataSet::hasAttribute(const QString& name) const
{
    return h5internal::hasAttribute(*m_dataSet, name);
}

QStringList H5DataSet::attributeNames() const
{
    return h5internal::attributeNames(*m_dataSet);
}

QString H5DataSet::textAttribute(const QString& name) const
{
    return h5internal::textAttribute(*m_dataSet, name);
}

QString H5DataSet::textAttribute(const QString& name, quint64 maxBytes) const
{
    return h5internal::textAttribute(*m_dataSet, name, maxBytes);
}

double H5DataSet::numberAttribute(const QString& name) const
{
    return h5internal::numberAttribute(*m_dataSet, name);
}

void H5DataSet::setAttribute(const QString& name, const QString& value)
{
    setTextAttribute(*m_dataSet, name, value);
}

void H5DataSet::setAttribute(const QString& name, double value)
{
    setNumberAttribute(*m_dataSet, name, value);
}

void H5DataSet::setAttribute(const QString& name, qint64 value)
{
    setIntegerAttribute(*m_dataSet, name, value);
}

void H5DataSet::setAttribute(const QString& name, qint32 value)
{
    setInt32Attribute(*m_dataSet, name, value);
}

H5StoredType H5DataSet::attributeType(const QString& name) const
{
    return h5internal::attributeType(*m_dataSet, name);
}

H5::DataSet& H5DataSet::h5()
{
    return *m_dataSet;
}

const H5::DataSet& H5DataSet::h5() const
{
    return *m_dataSet;
}
