#include "libs/libshdf5.h"

#include "hdf5/h5internal.h"

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "hdf5/h5lock.h"

#include <H5Cpp.h>

#include <cstddef>
#include <stdexcept>

namespace LIBS::hdf {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

struct Member
{
    const char* name;
    bool integer; // else floating point
    size_t offset;
};

// The memory type of a record, after checking that the stored type holds each member by name with
// a number of the same kind.
H5::CompType memoryType(const H5::DataType& stored, const Member* members, int count, size_t size,
                        const QString& what)
{
    if (stored.getClass() != H5T_COMPOUND)
        fail(QStringLiteral("%1 does not hold a compound record").arg(what));
    const H5::CompType compound(stored.getId());
    // Every stored member inside the stored record: the library's conversion trusts the offsets.
    const size_t total = compound.getSize();
    for (int m = 0; m < compound.getNmembers(); ++m) {
        const size_t offset = compound.getMemberOffset(unsigned(m));
        const size_t bytes = compound.getMemberDataType(unsigned(m)).getSize();
        if (bytes == 0 || offset > total || bytes > total - offset)
            fail(QStringLiteral("%1 has a member outside its record").arg(what));
        h5internal::requireSoundNumberType(compound.getMemberDataType(unsigned(m)).getId(), what);
    }
    for (int i = 0; i < count; ++i) {
        int index = -1;
        try {
            index = compound.getMemberIndex(members[i].name);
        } catch (const H5::Exception&) {
        }
        if (index < 0)
            fail(QStringLiteral("%1 has no member %2").arg(what, QLatin1String(members[i].name)));
        const H5T_class_t kind = compound.getMemberClass(unsigned(index));
        if (kind != (members[i].integer ? H5T_INTEGER : H5T_FLOAT))
            fail(QStringLiteral("%1 holds its member %2 as another type").arg(what, QLatin1String(members[i].name)));
    }
    H5::CompType memory(size);
    for (int i = 0; i < count; ++i)
        memory.insertMember(members[i].name, members[i].offset,
                            members[i].integer ? H5::PredType::NATIVE_INT32 : H5::PredType::NATIVE_FLOAT);
    return memory;
}

const Member kShotInfo[] = {
    {"WarmupShots", true, offsetof(PatternShotInfo, warmupShots)},
    {"AblationShots", true, offsetof(PatternShotInfo, ablationShots)},
    {"StartX", false, offsetof(PatternShotInfo, startX)},
    {"EndX", false, offsetof(PatternShotInfo, endX)},
    {"StartY", false, offsetof(PatternShotInfo, startY)},
    {"EndY", false, offsetof(PatternShotInfo, endY)},
    {"StartZ", false, offsetof(PatternShotInfo, startZ)},
    {"EndZ", false, offsetof(PatternShotInfo, endZ)},
};

const Member kSpotSize[] = {
    {"X", true, offsetof(PatternSpotSize, X)},
    {"Y", true, offsetof(PatternSpotSize, Y)},
};

template <typename F>
auto guarded(const QString& what, F f) -> decltype(f())
{
    H5Lock lock;
    H5::Exception::dontPrint();
    try {
        return f();
    } catch (const H5::Exception& e) {
        fail(QStringLiteral("%1: %2").arg(what, QString::fromStdString(e.getDetailMsg())));
    }
}

void requireOneValue(const H5::DataSpace& space, const QString& what)
{
    if (space.getSimpleExtentNpoints() != 1)
        fail(QStringLiteral("%1 does not hold one record").arg(what));
}

} // namespace

PatternShotInfo readShotInfo(const H5DataSet& dataSet)
{
    const QString what = QStringLiteral("The HDF5 dataset %1").arg(dataSet.path());
    return guarded(what, [&] {
        const H5::DataSet& d = dataSet.h5();
        requireOneValue(d.getSpace(), what);
        h5internal::requireStored(d, 1);
        const H5::CompType memory =
            memoryType(d.getDataType(), kShotInfo, int(std::size(kShotInfo)), sizeof(PatternShotInfo), what);
        PatternShotInfo info;
        d.read(static_cast<void*>(&info), memory);
        return info;
    });
}

PatternSpotSize readSpotSize(const H5DataSet& dataSet)
{
    const QString what = QStringLiteral("The HDF5 dataset %1").arg(dataSet.path());
    return guarded(what, [&] {
        const H5::DataSet& d = dataSet.h5();
        requireOneValue(d.getSpace(), what);
        h5internal::requireStored(d, 1);
        const H5::CompType memory =
            memoryType(d.getDataType(), kSpotSize, int(std::size(kSpotSize)), sizeof(PatternSpotSize), what);
        PatternSpotSize size;
        d.read(static_cast<void*>(&size), memory);
        return size;
    });
}

PatternSpotSize readSpotSize(const H5Group& group, const QString& attribute)
{
    const QString what = QStringLiteral("The HDF5 attribute %1 of %2").arg(attribute, group.path());
    return guarded(what, [&] {
        const H5::Attribute a = group.h5().openAttribute(attribute.toStdString());
        requireOneValue(a.getSpace(), what);
        const H5::CompType memory =
            memoryType(a.getDataType(), kSpotSize, int(std::size(kSpotSize)), sizeof(PatternSpotSize), what);
        PatternSpotSize size;
        a.read(memory, static_cast<void*>(&size));
        return size;
    });
}

H5DataSet openDataSet(const H5File& file, const QString& path)
{
    try {
        return file.root().dataSet(path);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Unable to open the dataset \"%1\": %2").arg(path, QString::fromUtf8(e.what())));
    }
}

quint64 objectAddress(const H5Group& group)
{
    H5Lock lock;
    H5O_info_t info;
    if (H5Oget_info2(group.h5().getId(), &info, H5O_INFO_BASIC) < 0)
        fail(QStringLiteral("Could not look up the HDF5 group %1").arg(group.path()));
    return quint64(info.addr);
}

void readRow(const H5DataSet& dataSet, qint64 row, qint64 count, quint16* values)
{
    const QString what = QStringLiteral("Could not read row %1 of the HDF5 dataset %2").arg(row).arg(dataSet.path());
    guarded(what, [&] {
        const H5::DataSet& d = dataSet.h5();
        H5::DataSpace file = d.getSpace();
        hsize_t dims[2] = {0, 0};
        if (file.getSimpleExtentNdims() != 2)
            fail(what + QStringLiteral(": it is not two-dimensional"));
        file.getSimpleExtentDims(dims);
        if (row < 0 || hsize_t(row) >= dims[0] || count < 0 || hsize_t(count) > dims[1])
            fail(what + QStringLiteral(": it has %1 rows of %2 values").arg(dims[0]).arg(dims[1]));
        if (count == 0)
            return;
        h5internal::requireSoundNumberType(d.getDataType().getId(), what);
        const hsize_t start[2] = {hsize_t(row), 0};
        const hsize_t extent[2] = {1, hsize_t(count)};
        file.selectHyperslab(H5S_SELECT_SET, extent, start);
        const hsize_t n = hsize_t(count);
        const H5::DataSpace memory(1, &n);
        d.read(values, H5::PredType::NATIVE_UINT16, memory, file);
    });
}

double readElement(const H5DataSet& dataSet, qint64 row, qint64 column)
{
    const QString what = QStringLiteral("Could not read an element of the HDF5 dataset %1").arg(dataSet.path());
    return guarded(what, [&] {
        const H5::DataSet& d = dataSet.h5();
        H5::DataSpace file = d.getSpace();
        const int rank = file.getSimpleExtentNdims();
        hsize_t dims[2] = {0, 0};
        if (rank != (row < 0 ? 1 : 2))
            fail(what + QStringLiteral(": it has %1 dimensions").arg(rank));
        file.getSimpleExtentDims(dims);
        const hsize_t start[2] = {hsize_t(row < 0 ? column : row), hsize_t(column)};
        const bool inside = row < 0 ? (column >= 0 && hsize_t(column) < dims[0])
                                    : (hsize_t(row) < dims[0] && column >= 0 && hsize_t(column) < dims[1]);
        if (!inside)
            fail(what + QStringLiteral(": (%1, %2) lies outside it").arg(row).arg(column));
        h5internal::requireSoundNumberType(d.getDataType().getId(), what);
        file.selectElements(H5S_SELECT_SET, 1, start);
        const hsize_t one = 1;
        const H5::DataSpace memory(1, &one);
        double value = 0.0;
        d.read(&value, H5::PredType::NATIVE_DOUBLE, memory, file);
        return value;
    });
}

} // namespace LIBS::hdf
