#pragma once

// Shared by the HDF5 helper layer's sources; not part of the library's interface.

#include "hdf5/h5lock.h"
#include "hdf5/h5storedtype.h"

#include <H5Cpp.h>

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace h5internal {

inline std::string toStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

inline QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// The description the library gave of the most specific error on this thread's error stack.
inline std::string innermostError()
{
    std::string text;
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_UPWARD,
        [](unsigned n, const H5E_error2_t* error, void* data) -> herr_t {
            if (n == 0 && error && error->desc) *static_cast<std::string*>(data) = error->desc;
            return 0;
        },
        &text);
    return text;
}

// Runs f under the layer's lock with the library's own error printing switched off (the error stack
// is per thread in a thread-safe build) and turns the library's exceptions into H5Error naming the
// action. `what` is the text or a function making it, called only on failure.
template <typename W, typename F> auto guarded(W&& what, F&& f) -> decltype(f())
{
    H5Lock lock;
    H5::Exception::dontPrint();
    try {
        return std::forward<F>(f)();
    } catch (const H5::Exception& e) {
        std::string detail = e.getDetailMsg();
        if (detail.empty()) detail = e.getFuncName();
        const std::string cause = innermostError();
        if (!cause.empty() && cause != detail) detail += " (" + cause + ")";
        QString text;
        if constexpr (std::is_invocable_v<W>)
            text = what();
        else
            text = what;
        throw H5Error(toStd(text) + ": " + detail);
    }
}

// The library's native type of an element type the layer reads and writes.
template <typename T> const H5::PredType& nativeType()
{
    if constexpr (std::is_same_v<T, double>) return H5::PredType::NATIVE_DOUBLE;
    else if constexpr (std::is_same_v<T, float>) return H5::PredType::NATIVE_FLOAT;
    else if constexpr (std::is_same_v<T, qint64>) return H5::PredType::NATIVE_LLONG;
    else if constexpr (std::is_same_v<T, qint32>) return H5::PredType::NATIVE_INT;
    else if constexpr (std::is_same_v<T, qint16>) return H5::PredType::NATIVE_SHORT;
    else if constexpr (std::is_same_v<T, quint16>) return H5::PredType::NATIVE_USHORT;
    else {
        static_assert(std::is_same_v<T, quint8>, "no native HDF5 type for this element type");
        return H5::PredType::NATIVE_UCHAR;
    }
}

// Refuses to read n elements of elementBytes each from `stored` bytes that cannot hold them, before
// anything is allocated: plain storage holds every byte, chunks may be deflated (zlib inflates at most
// 1032 times), and no dataset stores more than its file holds. A damaged file's own metadata could
// otherwise ask for petabytes.
inline void requireStored(quint64 n, quint64 elementBytes, quint64 stored, bool chunked, quint64 fileBytes,
                          const QString& what)
{
    if (n == 0)
        return;
    constexpr quint64 most = std::numeric_limits<quint64>::max();
    constexpr quint64 inflation = 1032;
    const auto refuse = [&](const QString& why) {
        throw H5Error(toStd(QStringLiteral("%1: it claims %2 elements of %3 bytes, %4")
                                .arg(what)
                                .arg(n)
                                .arg(elementBytes)
                                .arg(why)));
    };
    if (elementBytes == 0 || n > most / elementBytes)
        refuse(QStringLiteral("more than can be counted"));
    if (stored > fileBytes)
        refuse(QStringLiteral("stored in %1 bytes of a file of %2 bytes").arg(stored).arg(fileBytes));
    const quint64 room = chunked ? (stored > most / inflation ? most : stored * inflation) : stored;
    if (n * elementBytes > room)
        refuse(QStringLiteral("more than the %1 bytes stored can hold").arg(stored));
}

// Refuses an integer or floating-point type whose bits lie outside its bytes (a damaged type
// message): the library's conversion copies bits by these positions without checking them.
inline void requireSoundNumberType(hid_t type, const QString& what)
{
    const H5T_class_t kind = H5Tget_class(type);
    if (kind != H5T_INTEGER && kind != H5T_FLOAT) return;
    const size_t bits = 8 * H5Tget_size(type);
    const size_t precision = H5Tget_precision(type);
    const int offset = H5Tget_offset(type);
    bool sound = bits > 0 && precision > 0 && offset >= 0 && precision <= bits && size_t(offset) <= bits - precision;
    if (sound && kind == H5T_FLOAT) {
        size_t spos = 0, epos = 0, esize = 0, mpos = 0, msize = 0;
        sound = H5Tget_fields(type, &spos, &epos, &esize, &mpos, &msize) >= 0 && spos < precision
            && esize > 0 && epos <= precision && esize <= precision - epos && mpos <= precision
            && msize <= precision - mpos;
    }
    if (!sound)
        throw H5Error(toStd(QStringLiteral("%1: its number type is damaged").arg(what)));
}

// The path of an object for a message; never throws.
inline QString pathForMessage(const H5::H5Object& object)
{
    try {
        return fromStd(object.getObjName());
    } catch (const H5::Exception&) {
        return QStringLiteral("(unnamed)");
    }
}

// The name of the file an object lives in, for a message; never throws.
inline QString fileNameOf(const H5::H5Object& object)
{
    try {
        return fromStd(object.getFileName());
    } catch (const H5::Exception&) {
        return QStringLiteral("(unknown file)");
    }
}

// The size of the file, for an object of a file opened read-only, as it was when this open was
// first checked; 0 for other files (h5damagechecks.cpp). Called under the layer's lock.
quint64 readOnlyFileBytes(const H5::H5Object& object);
// Drops what the checks learnt of the open of the object's file: the library shares one open among
// the opens of a file that is open already, and the file may have changed since the first.
void forgetChecks(const H5::H5Object& object);

// The size of the file an object lives in; the largest count when it cannot be told.
inline quint64 fileBytesOf(const H5::H5Object& object)
{
    if (const quint64 known = readOnlyFileBytes(object)) return known;
    try {
        const qint64 size = QFileInfo(fromStd(object.getFileName())).size();
        return size > 0 ? quint64(size) : std::numeric_limits<quint64>::max();
    } catch (const H5::Exception&) {
        return std::numeric_limits<quint64>::max();
    }
}

// The same check for a whole dataset of n elements: its stored element size, layout and storage.
inline void requireStored(const H5::DataSet& ds, quint64 n)
{
    if (n == 0)
        return;
    const bool chunked = ds.getCreatePlist().getLayout() == H5D_CHUNKED;
    requireStored(n, quint64(ds.getDataType().getSize()), quint64(ds.getStorageSize()), chunked, fileBytesOf(ds),
                  QStringLiteral("Could not read the HDF5 dataset %1 of %2").arg(pathForMessage(ds), fileNameOf(ds)));
}

// The own name of an object: the text after the last "/" of its path.
inline QString ownName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Variable-length UTF-8 strings, the one text type the layer writes.
inline H5::StrType utf8Type()
{
    H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
    type.setCset(H5T_CSET_UTF8);
    return type;
}

// A transfer property list whose conversion buffers are sized for n texts rather than the library's
// default of 1 MiB: the library allocates and clears that buffer on every read and write of texts,
// which made storing or reading the few bytes of a record cost as much as a megabyte.
inline H5::DSetMemXferPropList textTransfer(quint64 n)
{
    H5::DSetMemXferPropList transfer;
    transfer.setBuffer(std::clamp<size_t>(size_t(std::min<quint64>(n, quint64(1) << 20)) * 32, 1024, size_t(1) << 20),
                       nullptr, nullptr);
    return transfer;
}

// Reads the n elements of a dataset or attribute in the memory type given, into the buffer given.
using RawRead = std::function<void(const H5::DataType&, void*)>;

// For variable-length texts of a file opened read-only: refuses, before the library reads them, texts
// whose stored descriptors claim more than the file holds or name heap objects that are not there or
// not of that size (h5damagechecks.cpp). Called guarded; `what` begins the message.
// Texts longer than maxBytes are refused too, in any file and string form.
void requireBoundedTexts(const H5::H5Object& object, const H5::StrType& stored, size_t n, const RawRead& readRaw,
                         const QString& what, quint64 maxBytes = std::numeric_limits<quint64>::max());

// Texts of a string dataset or attribute with n elements, whatever its stored string form
// (variable-length or fixed-length). `read` fills the buffer in the memory type it is given.
template <typename Read> QStringList readStrings(const H5::StrType& stored, size_t n, Read read)
{
    QStringList texts;
    if (n == 0) return texts;
    if (stored.isVariableStr()) {
        H5::StrType memType(H5::PredType::C_S1, H5T_VARIABLE);
        memType.setCset(stored.getCset());
        std::vector<char*> buffer(n, nullptr);
        read(memType, static_cast<void*>(buffer.data()));
        for (char* s : buffer) {
            texts.append(s ? QString::fromUtf8(s) : QString());
            H5free_memory(s);
        }
        return texts;
    }
    const size_t size = stored.getSize();
    H5::StrType memType(H5::PredType::C_S1, size);
    memType.setCset(stored.getCset());
    memType.setStrpad(stored.getStrpad());
    std::vector<char> buffer(n * size + 1, '\0');
    read(memType, static_cast<void*>(buffer.data()));
    for (size_t i = 0; i < n; ++i) {
        const char* start = buffer.data() + i * size;
        size_t length = 0;
        while (length < size && start[length] != '\0')
            ++length;
        // Space-padded texts end at their last non-blank character.
        if (stored.getStrpad() == H5T_STR_SPACEPAD)
            while (length > 0 && start[length - 1] == ' ')
                --length;
        texts.append(QString::fromUtf8(start, int(length)));
    }
    return texts;
}

// For an object of a file opened read-only whose header has no checksums (version 1): refuses a
// header whose attribute messages are shared, share their parts or claim more than they hold, or
// whose messages run past their chunks, before the library decodes them (h5damagechecks.cpp).
void requireSoundAttributeMessages(const H5::H5Object& object);
// For an object of a file opened read-only whose header is of version 1 and keeps its attributes in
// the header: the names of its attributes, read from the header as the checks walk it (false, and
// nothing read, for other objects).
bool attributeNamesOfHeader(const H5::H5Object& object, QStringList& names);
// The same for the member of a group named by a path, before the library opens it (which decodes
// its type).
void requireSoundMemberHeader(const H5::H5Object& group, const QString& name);
// For an old-style group of a file opened read-only (a version-1 header with a symbol table):
// refuses a group whose B-tree, symbol nodes or name heap do not fit the file, before the library
// walks them to list or find members. Each group is checked once while its file is unchanged.
void requireSoundSymbolTable(const H5::H5Object& group);
// The same for the root group of a file, read before the library opens it (which loads that header
// whole, trusting the sizes of its chunks).
void requireSoundRootHeader(const QString& fileName);

// Refuses an object whose header holds attributes as shared messages (this program never writes
// them): the library, looking a damaged one up, reads memory it has freed. The header's summary names
// the shared kinds without decoding any message (called guarded).
inline void requireOwnAttributes(const H5::H5Object& object)
{
    H5O_info_t info;
    if (H5Oget_info2(object.getId(), &info, H5O_INFO_HDR) < 0)
        throw H5Error(toStd(QStringLiteral("Could not read the header of the HDF5 object %1 of %2")
                                .arg(pathForMessage(object), fileNameOf(object))));
    constexpr uint64_t attributeMessage = uint64_t(1) << 12;
    if (info.hdr.mesg.shared & attributeMessage)
        throw H5Error(toStd(QStringLiteral("The HDF5 object %1 of %2 keeps its attributes as shared messages, "
                                           "which are not read")
                                .arg(pathForMessage(object), fileNameOf(object))));
    requireSoundAttributeMessages(object);
}

// Attributes of a group or a dataset, each call guarded with the text its failure is reported under.
inline bool hasAttribute(const H5::H5Object& object, const QString& name)
{
    return guarded(QStringLiteral("Could not look for the HDF5 attribute %1").arg(name), [&] {
        requireOwnAttributes(object);
        return object.attrExists(toStd(name));
    });
}

inline QStringList attributeNames(const H5::H5Object& object)
{
    return guarded(QStringLiteral("Could not list the HDF5 attributes"), [&] {
        requireOwnAttributes(object);
        QStringList names;
        // Listed by place, the library decodes every attribute at once, and one that fails to decode
        // made it close attributes it had never opened: where the header was walked, its names serve.
        if (attributeNamesOfHeader(object, names)) return names;
        const int n = object.getNumAttrs();
        for (int i = 0; i < n; ++i)
            names.append(fromStd(object.openAttribute(unsigned(i)).getName()));
        return names;
    });
}

// A new scalar attribute of the type, in place of one of that name already there (called guarded).
inline H5::Attribute replaceAttribute(H5::H5Object& object, const QString& name, const H5::DataType& type)
{
    const std::string n = toStd(name);
    if (object.attrExists(n)) object.removeAttr(n);
    return object.createAttribute(n, type, H5::DataSpace(H5S_SCALAR));
}

inline QString writeFailure(const QString& name)
{
    return QStringLiteral("Could not write the HDF5 attribute %1").arg(name);
}

inline void setTextAttribute(H5::H5Object& object, const QString& name, const QString& value)
{
    guarded(writeFailure(name), [&] {
        const H5::StrType type = utf8Type();
        H5::Attribute attribute = replaceAttribute(object, name, type);
        const QByteArray bytes = value.toUtf8();
        const char* text = bytes.constData();
        attribute.write(type, static_cast<const void*>(&text));
    });
}

inline void setNumberAttribute(H5::H5Object& object, const QString& name, double value)
{
    guarded(writeFailure(name), [&] {
        replaceAttribute(object, name, H5::PredType::NATIVE_DOUBLE).write(H5::PredType::NATIVE_DOUBLE, &value);
    });
}

inline void setIntegerAttribute(H5::H5Object& object, const QString& name, qint64 value)
{
    guarded(writeFailure(name), [&] {
        replaceAttribute(object, name, H5::PredType::NATIVE_LLONG).write(H5::PredType::NATIVE_LLONG, &value);
    });
}

inline void setInt32Attribute(H5::H5Object& object, const QString& name, qint32 value)
{
    guarded(writeFailure(name), [&] {
        replaceAttribute(object, name, H5::PredType::NATIVE_INT32).write(H5::PredType::NATIVE_INT32, &value);
    });
}

// The stored type of a dataset or attribute.
inline H5StoredType storedType(const H5::AbstractDs& stored)
{
    if (stored.getTypeClass() == H5T_STRING) {
        const H5::StrType text = stored.getStrType();
        return text.isVariableStr() && text.getCset() == H5T_CSET_UTF8 ? H5StoredType::VariableUtf8Text
                                                                       : H5StoredType::OtherText;
    }
    const H5::DataType type = stored.getDataType();
    const std::pair<const H5::PredType*, H5StoredType> natives[] = {
        {&H5::PredType::NATIVE_INT8, H5StoredType::Int8},      {&H5::PredType::NATIVE_INT16, H5StoredType::Int16},
        {&H5::PredType::NATIVE_INT32, H5StoredType::Int32},    {&H5::PredType::NATIVE_INT64, H5StoredType::Int64},
        {&H5::PredType::NATIVE_UINT8, H5StoredType::UInt8},    {&H5::PredType::NATIVE_UINT16, H5StoredType::UInt16},
        {&H5::PredType::NATIVE_UINT32, H5StoredType::UInt32},  {&H5::PredType::NATIVE_UINT64, H5StoredType::UInt64},
        {&H5::PredType::NATIVE_FLOAT, H5StoredType::Float32},  {&H5::PredType::NATIVE_DOUBLE, H5StoredType::Float64},
    };
    for (const auto& native : natives)
        if (type == *native.first) return native.second;
    return H5StoredType::Other;
}

inline H5StoredType attributeType(const H5::H5Object& object, const QString& name)
{
    return guarded(QStringLiteral("Could not read the type of the HDF5 attribute %1").arg(name), [&] {
        requireOwnAttributes(object);
        const H5::Attribute attribute = object.openAttribute(toStd(name));
        return storedType(attribute);
    });
}

inline QString textAttribute(const H5::H5Object& object, const QString& name,
                             quint64 maxBytes = std::numeric_limits<quint64>::max())
{
    return guarded(QStringLiteral("Could not read the HDF5 attribute %1").arg(name), [&] {
        requireOwnAttributes(object);
        const H5::Attribute attribute = object.openAttribute(toStd(name));
        if (attribute.getTypeClass() != H5T_STRING)
            throw H5Error(toStd(QStringLiteral("attribute %1 does not hold text").arg(name)));
        const size_t n = size_t(attribute.getSpace().getSimpleExtentNpoints());
        const QString what = QStringLiteral("Could not read the HDF5 attribute %1 of %2 in %3")
                                 .arg(name, pathForMessage(object), fileNameOf(object));
        requireStored(n, quint64(attribute.getDataType().getSize()), quint64(attribute.getStorageSize()), false,
                      fileBytesOf(object), what);
        const auto read = [&](const H5::DataType& type, void* buffer) { attribute.read(type, buffer); };
        const H5::StrType stored = attribute.getStrType();
        requireBoundedTexts(object, stored, n, read, what, maxBytes);
        const QStringList texts = readStrings(stored, n, read);
        return texts.isEmpty() ? QString() : texts.first();
    });
}

inline double numberAttribute(const H5::H5Object& object, const QString& name)
{
    return guarded(QStringLiteral("Could not read the HDF5 attribute %1").arg(name), [&] {
        requireOwnAttributes(object);
        const H5::Attribute attribute = object.openAttribute(toStd(name));
        const H5T_class_t kind = attribute.getTypeClass();
        if (kind != H5T_INTEGER && kind != H5T_FLOAT)
            throw H5Error(toStd(QStringLiteral("attribute %1 does not hold a number").arg(name)));
        requireSoundNumberType(attribute.getDataType().getId(),
                               QStringLiteral("The HDF5 attribute %1 of %2").arg(name, fileNameOf(object)));
        if (attribute.getSpace().getSimpleExtentNpoints() != 1)
            throw H5Error(toStd(QStringLiteral("attribute %1 does not hold one number").arg(name)));
        double value = 0.0;
        attribute.read(H5::PredType::NATIVE_DOUBLE, &value);
        return value;
    });
}

} // namespace h5internal
