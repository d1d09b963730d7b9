/*
 * Reads HDF5 data in the shapes its callers ask for: a block of numbers as floats, compound
 * records split into columns, fixed-length texts, and the bytes of an attribute. The dataset
 * readers check the class, dimensions and counts the file declares before they size a buffer by
 * them or let the library fill memory. What does not fit goes to refuse, which throws an H5Error
 * naming the dataset. No state is kept between calls.
 */
#include "hdf5/h5parts.h"

#include "hdf5/h5internal.h"

#include <H5Cpp.h>

#include <limits>

using namespace h5internal;

namespace {

QString readFailure(const H5::H5Object& object)
{
    return QStringLiteral("Could not read the HDF5 dataset %1 of %2")
        .arg(pathForMessage(object), fileNameOf(object));
}

[[noreturn]] void refuse(const H5::H5Object& object, const QString& why)
{
    throw H5Error(toStd(QStringLiteral("%1: %2").arg(readFailure(object), why)));
}

} // namespace

namespace h5parts {

// The cache settings apply to this open alone, through its access list. The weight of 1.0 makes
// the library evict chunks already read or written in full before others.
H5DataSet openWithChunkCache(const H5Group& group, const QString& name, quint64 cacheBytes)
{
    return guarded(QStringLiteral("Could not open the HDF5 dataset %1").arg(name), [&] {
        H5::DSetAccPropList access;
        // A prime number of slots well above the chunks the cache can hold keeps collisions rare.
        access.setChunkCache(size_t(100003), size_t(cacheBytes), 1.0);
        requireSoundMemberHeader(group.h5(), name);
        return H5DataSet(group.h5().openDataSet(toStd(name), access));
    });
}

void requireStoredValues(const H5DataSet& dataSet)
{
    const H5::DataSet& ds = dataSet.h5();
    guarded([&] { return readFailure(ds); },
            [&] {
                const H5T_class_t kind = ds.getTypeClass();
                if (kind != H5T_INTEGER && kind != H5T_FLOAT)
                    refuse(ds, QStringLiteral("it does not hold numbers"));
                requireStored(ds, quint64(ds.getSpace().getSimpleExtentNpoints()));
            });
}

// Reads the block that begins at start and spans extent into out, which must have room for n
// floats. Since n must equal the product of the extents, a buffer sized for another block is
// refused.
void readBlock(const H5DataSet& dataSet, const std::vector<quint64>& start,
               const std::vector<quint64>& extent, float* out, quint64 n)
{
    const H5::DataSet& ds = dataSet.h5();
    guarded(
        [&] { return readFailure(ds); },
        [&] {
            const H5T_class_t kind = ds.getTypeClass();
            if (kind != H5T_INTEGER && kind != H5T_FLOAT)
                refuse(ds, QStringLiteral("it does not hold numbers"));
            H5::DataSpace space = ds.getSpace();
            const int rank = space.getSimpleExtentNdims();
            // Both vectors need one entry for each dimension, since the loop below indexes them by
            // rank; a scalar dataset is refused.
            if (rank < 1 || size_t(rank) != start.size() || size_t(rank) != extent.size())
                refuse(
                    ds,
                    QStringLiteral("a block of %1 dimensions was asked of %2").arg(start.size()).arg(rank));
            std::vector<hsize_t> dims(static_cast<size_t>(rank));
            space.getSimpleExtentDims(dims.data());
            quint64 total = 1;
            for (size_t i = 0; i < dims.size(); ++i) {
                // Compared without adding start and extent, whose sum could wrap. With a dimension
                // of 10 and an extent of 4, start 6 passes (6 > 6 is false) and start 7 is
                // refused.
                if (extent[i] > dims[i] || start[i] > dims[i] - extent[i])
                    refuse(ds, QStringLiteral("the block leaves the extent in dimension %1").arg(i));
                // Tests the product before it is formed; a zero extent is left out to avoid
                // dividing by it, and makes the total 0.
                if (extent[i] != 0 && total > std::numeric_limits<quint64>::max() / extent[i])
                    refuse(ds, QStringLiteral("the block is too large to count"));
                total *= extent[i];
            }
            if (total != n) refuse(ds, QStringLiteral("the block holds %1 values, not %2").arg(total).arg(n));
            if (n == 0) return;
            const std::vector<hsize_t> first(start.begin(), start.end());
            const std::vector<hsize_t> counts(extent.begin(), extent.end());
            space.selectHyperslab(H5S_SELECT_SET, counts.data(), first.data());
            // The memory space has the shape of the block, so the values lie packed in out, the
            // last dimension running fastest.
            H5::DataSpace memory(rank, counts.data());
            // The library converts the stored type to float, so integers beyond 2^24 may be
            // rounded: 16777217 becomes 16777216.
            ds.read(out, H5::PredType::NATIVE_FLOAT, memory, space);
        });
}

// Returns one Column per requested member, in the order of members. The stored layout is checked
// first, then each request against it; the library fills packed records, which are last taken
// apart into columns.
std::vector<Column> readCompound(const H5DataSet& dataSet, const std::vector<Member>& members)
{
    const H5::DataSet& ds = dataSet.h5();
    return guarded(
        [&] { return readFailure(ds); },
        [&] {
            if (ds.getTypeClass() != H5T_COMPOUND)
                refuse(ds, QStringLiteral("it does not hold compound records"));
            const H5::CompType stored = ds.getCompType();
            H5::DataSpace space = ds.getSpace();
            if (space.getSimpleExtentNdims() != 1)
                refuse(ds, QStringLiteral("it has %1 dimensions, not one").arg(space.getSimpleExtentNdims()));
            const quint64 n = quint64(space.getSimpleExtentNpoints());

            // The library converts the records by the member layout the file declares and trusts it: a
            // member that lies beyond its record makes the conversion read and write outside its buffers.
            const size_t storedBytes = stored.getSize();
            const int storedCount = stored.getNmembers();
            if (storedBytes == 0 || storedCount < 0)
                refuse(ds, QStringLiteral("its record type is damaged"));
            std::vector<QString> storedNames;
            for (int i = 0; i < storedCount; ++i) {
                storedNames.push_back(fromStd(stored.getMemberName(unsigned(i))));
                const size_t offset = stored.getMemberOffset(unsigned(i));
                const size_t bytes = stored.getMemberDataType(unsigned(i)).getSize();
                // The offset is tested first, so the subtraction cannot wrap. In records of 16
                // bytes, a member of 8 bytes at byte 12 is refused, as 8 > 4.
                if (bytes == 0 || offset > storedBytes || bytes > storedBytes - offset)
                    refuse(ds, QStringLiteral("the member \"%1\" (%2 bytes at byte %3) does not lie inside its records "
                                              "of %4 bytes")
                                   .arg(storedNames.back())
                                   .arg(bytes)
                                   .arg(offset)
                                   .arg(storedBytes));
            }

            size_t recordBytes = 0;
            std::vector<size_t> offsets;
            for (const Member& m : members) {
                int index = -1;
                for (int i = 0; i < storedCount; ++i)
                    if (storedNames[size_t(i)] == m.name) index = i;
                if (index < 0) refuse(ds, QStringLiteral("its records have no member \"%1\"").arg(m.name));
                const H5T_class_t kind = stored.getMemberClass(unsigned(index));
                bool fits = false;
                // A variable-length text would arrive as a pointer in the buffer, not as
                // characters, so only fixed-length ones fit.
                if (m.kind == Member::Text)
                    fits = kind == H5T_STRING && !stored.getMemberStrType(unsigned(index)).isVariableStr();
                else
                    fits = kind == H5T_INTEGER || kind == H5T_FLOAT;
                if (!fits)
                    refuse(ds, QStringLiteral("the member \"%1\" is not stored as %2")
                                   .arg(m.name, m.kind == Member::Text ? QStringLiteral("a fixed-length text")
                                                                       : QStringLiteral("a number")));
                if (m.kind != Member::Text)
                    requireSoundNumberType(stored.getMemberDataType(unsigned(index)).getId(),
                                           QStringLiteral("%1: the member \"%2\"").arg(readFailure(ds), m.name));
                // Also keeps a negative textBytes from turning into a huge size_t below, and each
                // member at one byte or more, on which the later division by recordBytes relies.
                if (m.kind == Member::Text && m.textBytes < 1)
                    refuse(ds, QStringLiteral("no room was given for the member \"%1\"").arg(m.name));
                // Each member follows the last without padding: a UInt64, a Float32 and a Text of
                // 10 bytes get the offsets 0, 8 and 12 in a record of 22 bytes.
                offsets.push_back(recordBytes);
                recordBytes += m.kind == Member::UInt64    ? 8
                               : m.kind == Member::Float32 ? 4
                                                           : size_t(m.textBytes);
            }
            std::vector<Column> columns(members.size());
            if (n == 0 || members.empty()) return columns;
            // The count comes from the file, so this and the next check stand before the buffer is
            // sized by it.
            requireStored(ds, n);
            if (n > std::numeric_limits<quint64>::max() / recordBytes)
                refuse(ds, QStringLiteral("it claims more records than can be counted"));

            // The library matches members by name, so this type may hold a subset of the stored
            // ones, in another order.
            H5::CompType memory(recordBytes);
            for (size_t i = 0; i < members.size(); ++i) {
                const Member& m = members[i];
                const std::string name = toStd(m.name);
                if (m.kind == Member::UInt64)
                    memory.insertMember(name, offsets[i], H5::PredType::NATIVE_UINT64);
                else if (m.kind == Member::Float32)
                    memory.insertMember(name, offsets[i], H5::PredType::NATIVE_FLOAT);
                else {
                    // A longer text is cut and its last byte goes to the terminator: with a
                    // textBytes of 10, twelve stored characters come back as nine.
                    H5::StrType text(H5::PredType::C_S1, size_t(m.textBytes));
                    text.setStrpad(H5T_STR_NULLTERM);
                    memory.insertMember(name, offsets[i], text);
                }
            }
            std::vector<char> buffer(size_t(n) * recordBytes, '\0');
            ds.read(buffer.data(), memory);
            for (size_t i = 0; i < members.size(); ++i) {
                const Member& m = members[i];
                Column& column = columns[i];
                for (quint64 r = 0; r < n; ++r) {
                    const char* at = buffer.data() + size_t(r) * recordBytes + offsets[i];
                    if (m.kind == Member::UInt64) {
                        quint64 v = 0;
                        // Copied rather than cast, since packed records leave values unaligned:
                        // with 22-byte records, record 1 starts at byte 22.
                        memcpy(&v, at, 8);
                        column.integers.push_back(v);
                    } else if (m.kind == Member::Float32) {
                        float v = 0;
                        memcpy(&v, at, 4);
                        column.floats.push_back(v);
                    } else {
                        int length = 0;
                        while (length < m.textBytes && at[length] != '\0')
                            ++length;
                        column.texts.append(QByteArray(at, length));
                    }
                }
            }
            return columns;
        });
}

// Takes the width from the file and reads in the stored type, so no text is shortened to a
// caller's width. Each is then copied up to its first zero byte; padding with spaces would stay.
QList<QByteArray> readFixedTexts(const H5DataSet& dataSet)
{
    const H5::DataSet& ds = dataSet.h5();
    return guarded(
        [&] { return readFailure(ds); },
        [&] {
            if (ds.getTypeClass() != H5T_STRING) refuse(ds, QStringLiteral("it does not hold texts"));
            const H5::StrType stored = ds.getStrType();
            if (stored.isVariableStr()) refuse(ds, QStringLiteral("its texts are not of fixed length"));
            H5::DataSpace space = ds.getSpace();
            if (space.getSimpleExtentNdims() != 1)
                refuse(ds, QStringLiteral("it has %1 dimensions, not one").arg(space.getSimpleExtentNdims()));
            const quint64 n = quint64(space.getSimpleExtentNpoints());
            const size_t size = stored.getSize();
            QList<QByteArray> texts;
            if (n == 0) return texts;
            requireStored(ds, n);
            std::vector<char> buffer(size_t(n) * size, '\0');
            ds.read(buffer.data(), stored);
            for (quint64 i = 0; i < n; ++i) {
                const char* at = buffer.data() + size_t(i) * size;
                size_t length = 0;
                // A text that fills its width has no terminator, hence the bound: with a size of
                // 4, "ABCD" gives a length of 4 and "AB" padded with zeros gives 2.
                while (length < size && at[length] != '\0')
                    ++length;
                texts.append(QByteArray(at, int(length)));
            }
            return texts;
        });
}

// A variable-length text attribute yields its first text; any other is read in its stored type and
// cut at the first zero byte.
QByteArray attributeBytes(const H5Group& group, const QString& name)
{
    return guarded(QStringLiteral("Could not read the HDF5 attribute %1").arg(name), [&] {
        const H5::Attribute attribute = group.h5().openAttribute(toStd(name));
        const H5::DataType type = attribute.getDataType();
        if (attribute.getTypeClass() == H5T_STRING && attribute.getStrType().isVariableStr()) {
            if (attribute.getSpace().getSimpleExtentNpoints() < 1) return QByteArray();
            const size_t n = size_t(attribute.getSpace().getSimpleExtentNpoints());
            std::vector<char*> texts(n, nullptr);
            H5::StrType memType(H5::PredType::C_S1, H5T_VARIABLE);
            // The library allocates each text and stores its address, so the array needs a slot
            // per element though just the first is returned. They are freed with the library's own
            // call, after the first is copied.
            attribute.read(memType, static_cast<void*>(texts.data()));
            QByteArray first = texts[0] ? QByteArray(texts[0]) : QByteArray();
            for (char* t : texts)
                H5free_memory(t);
            return first;
        }
        const quint64 bytes = quint64(attribute.getStorageSize());
        // Attributes live in the object header: anything beyond 64 KiB is a damaged header.
        constexpr quint64 most = 64 * 1024;
        if (bytes > most)
            throw H5Error(toStd(QStringLiteral("attribute %1 claims %2 bytes").arg(name).arg(bytes)));
        // What the read fills follows from the type and the point count, not from the storage
        // size, so both sizes are held to the limit.
        const quint64 needed =
            quint64(type.getSize()) * quint64(attribute.getSpace().getSimpleExtentNpoints());
        if (needed > most)
            throw H5Error(toStd(QStringLiteral("attribute %1 claims %2 bytes").arg(name).arg(needed)));
        std::vector<char> buffer(size_t(std::max(bytes, needed)) + 1, '\0');
        if (needed > 0) attribute.read(type, buffer.data());
        size_t length = 0;
        while (length < needed && buffer[length] != '\0')
            ++length;
        return QByteArray(buffer.data(), int(length));
    });
}

} // namespace h5parts
