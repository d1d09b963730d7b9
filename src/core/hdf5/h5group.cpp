/*
 * Wraps one HDF5 group for the rest of the program: finding and listing members, opening and
 * creating them, writing datasets and handling attributes. Calls run under H5Lock, mostly through
 * guarded, which turns the library's exceptions into H5Error; the h5 accessors alone hand out the
 * library object without locking. Lookups go through linkExists, which checks a group's index
 * before the library walks it, and opening a member repeats that lookup first. The numeric write
 * overloads end in writeNumbers, which shares createOneDimensional with the text arrays. Attribute
 * methods forward to the h5internal functions of the same purpose.
 */
#include "hdf5/h5group.h"

#include "hdf5/h5internal.h"

#include <H5Cpp.h>

using namespace h5internal;

namespace {

// Whether the path leads to a member: every step but the last must be a group. Walking the steps
// keeps the answer false (rather than an error) when an intermediate group is missing. Each step is
// looked up in the index of the group before it, which is checked first, the intermediate groups' as
// the first group's: the library walks a damaged index of any of them without checking it.
bool linkExists(const H5::Group& group, const QString& name, H5O_type_t* type = nullptr)
{
    // Empty parts are dropped, so "/a//b/" is looked up as "a/b" relative to this group, and "" or
    // "/" has no steps and answers false.
    const QStringList steps = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (steps.isEmpty()) return false;
    requireSoundSymbolTable(group);
    QString prefix;
    for (int i = 0; i < steps.size(); ++i) {
        prefix = prefix.isEmpty() ? steps.at(i) : prefix + QLatin1Char('/') + steps.at(i);
        // For "a/b/c" the loop asks for "a", "a/b" and "a/b/c" in turn. Only "a" and "a/b" are
        // opened and have their index checked; if "a/b" is a dataset the answer is false before
        // "a/b/c" is asked for.
        const std::string p = toStd(prefix);
        if (!group.nameExists(p)) return false;
        const H5O_type_t kind = group.childObjType(p);
        if (i + 1 < steps.size()) {
            if (kind != H5O_TYPE_GROUP) return false;
            requireSoundSymbolTable(group.openGroup(p));
        }
        // Written only once the whole path is found, so a caller must not use the type after a
        // false answer.
        if (i + 1 == steps.size() && type) *type = kind;
    }
    return true;
}

bool memberOfType(const H5::Group& group, const QString& name, H5O_type_t wanted)
{
    H5O_type_t kind = H5O_TYPE_UNKNOWN;
    return linkExists(group, name, &kind) && kind == wanted;
}

// How a new member's link is made: with the missing groups on its path when the name is a path,
// else as the library does by default. Made once and kept (as the library's property lists are not
// free to make): it is only read, under the layer's lock.
const H5::LinkCreatPropList& linkCreation(const QString& name)
{
    // A plain name needs no intermediate groups. One slash anywhere in the name selects the other
    // list.
    if (!name.contains(QLatin1Char('/'))) return H5::LinkCreatPropList::DEFAULT;
    // Held through a pointer that is never deleted, so no destructor calls into the library while
    // the program exits.
    static const H5::LinkCreatPropList* const withGroups = [] {
        auto* lcpl = new H5::LinkCreatPropList;
        lcpl->setCreateIntermediateGroup(true);
        return lcpl;
    }();
    return *withGroups;
}

H5::DSetCreatPropList creationList(const H5DataSetOptions& options, quint64 n)
{
    H5::DSetCreatPropList plist;
    // An empty dataset keeps the default layout whatever the options ask, because the library
    // refuses a chunk of zero elements. A negative deflate level means no compression; a level of
    // 0 or more leads to chunks even when chunked is false, since HDF5 filters work on chunked
    // storage only.
    if (n == 0 || (!options.chunked && options.deflateLevel < 0)) return plist;
    // A fixed extent cannot have chunks larger than itself.
    hsize_t chunk = options.chunkElements == 0 ? hsize_t(n) : hsize_t(std::min(options.chunkElements, n));
    // With n = 100, chunkElements of 0 gives one chunk of 100, 4096 is cut to 100, and 30 gives
    // four chunks, the last partly filled.
    plist.setChunk(1, &chunk);
    // Deflate levels end at 9, so 12 becomes 9.
    if (options.deflateLevel >= 0) plist.setDeflate(unsigned(std::min(options.deflateLevel, 9)));
    return plist;
}

H5::DataSet createOneDimensional(H5::Group& group, const QString& name, const H5::DataType& type, quint64 n,
                                 const H5DataSetOptions& options)
{
    // No maximum extent is given, so the dataset is fixed at n elements and cannot be extended
    // later.
    const hsize_t dims[1] = {hsize_t(n)};
    const H5::DataSpace space(1, dims);
    return group.createDataSet(toStd(name), type, space, creationList(options, n),
                               H5::DSetAccPropList::DEFAULT, linkCreation(name));
}

template <typename T>
H5DataSet writeNumbers(H5::Group& group, const QString& name, const T* values, quint64 n,
                       const H5DataSetOptions& options)
{
    return guarded(QStringLiteral("Could not write the HDF5 dataset %1").arg(name), [&] {
        const H5::PredType& type = nativeType<T>();
        H5::DataSet ds = createOneDimensional(group, name, type, n, options);
        // The same type serves for file and memory, so values are stored without conversion. With
        // n = 0 the dataset is still created and values is not touched, so it may be null, as the
        // data of an empty vector can be.
        if (n > 0) ds.write(values, type);
        return H5DataSet(ds);
    });
}

} // namespace

// The copy is made in the body, not in an initializer, because initializers run before the lock is
// taken and copying a library object calls the library.
H5Group::H5Group(const H5::Group& group)
{
    H5Lock lock;
    m_group = std::make_unique<H5::Group>(group);
}

// Both wrappers then refer to the same group in the file: a member written through one is seen
// through the other.
H5Group::H5Group(const H5Group& other)
{
    H5Lock lock;
    m_group = std::make_unique<H5::Group>(*other.m_group);
}

H5Group& H5Group::operator=(const H5Group& other)
{
    H5Lock lock;
    if (this != &other) *m_group = *other.m_group;
    return *this;
}

H5Group::~H5Group()
{
    H5Lock lock;
    // Released here by hand: left to the member's own destructor, the group would be closed after
    // the local lock is gone.
    m_group.reset();
}

QString H5Group::path() const
{
    return guarded(QStringLiteral("Could not read the name of an HDF5 group"),
                   [&] { return fromStd(m_group->getObjName()); });
}

QString H5Group::name() const
{
    // A path of "/a/b" gives "b"; the root's "/" gives an empty text.
    return ownName(path());
}

void H5Group::requireIntact() const
{
    H5Lock lock;
    const QString where = QStringLiteral("the HDF5 group %1 of %2").arg(pathForMessage(*m_group), fileNameOf(*m_group));
    H5O_info_t info;
    // Only the parts of the info named by these flags are requested, and they are the ones read
    // below. The C call reports failure by a negative result rather than an exception, so it is
    // tested here.
    if (H5Oget_info2(m_group->getId(), &info, H5O_INFO_HDR | H5O_INFO_META_SIZE | H5O_INFO_NUM_ATTRS) < 0)
        throw H5Error(toStd(QStringLiteral("Could not read the header of %1").arg(where)));
    // When the file's size cannot be told this is the largest count, and no size below can then
    // exceed it.
    const quint64 fileBytes = fileBytesOf(*m_group);
    // The attribute count can be held against a byte count because each attribute takes more than
    // one byte of the file.
    const std::pair<const char*, quint64> sizes[] = {
        {"header", quint64(info.hdr.space.total)},
        {"member index", quint64(info.meta_size.obj.index_size)},
        {"member heap", quint64(info.meta_size.obj.heap_size)},
        {"attribute index", quint64(info.meta_size.attr.index_size)},
        {"attribute heap", quint64(info.meta_size.attr.heap_size)},
        {"attribute count", quint64(info.num_attrs)},
    };
    // Each figure is compared alone, not their sum. In a file of 2048 bytes a member heap of 4096
    // is refused, while one of exactly 2048 passes.
    for (const auto& size : sizes)
        if (size.second > fileBytes)
            throw H5Error(toStd(QStringLiteral("%1 is damaged: its %2 claims %3 in a file of %4 bytes")
                                    .arg(where, QLatin1String(size.first))
                                    .arg(size.second)
                                    .arg(fileBytes)));
}

bool H5Group::hasMember(const QString& name) const
{
    // A missing member or intermediate group gives false, but a damaged index on the way still
    // throws.
    return guarded(QStringLiteral("Could not look for the HDF5 member %1").arg(name),
                   [&] { return linkExists(*m_group, name); });
}

bool H5Group::hasGroup(const QString& name) const
{
    return guarded(QStringLiteral("Could not look for the HDF5 group %1").arg(name),
                   [&] { return memberOfType(*m_group, name, H5O_TYPE_GROUP); });
}

bool H5Group::hasDataSet(const QString& name) const
{
    return guarded(QStringLiteral("Could not look for the HDF5 dataset %1").arg(name),
                   [&] { return memberOfType(*m_group, name, H5O_TYPE_DATASET); });
}

QStringList H5Group::memberNames() const
{
    return guarded(QStringLiteral("Could not list the members of an HDF5 group"), [&] {
        requireSoundSymbolTable(*m_group);
        // One walk of the name index in increasing order: asking for each member by its place walks
        // the index up to it, which made listing a group of thousands of records quadratic.
        QStringList names;
        hsize_t at = 0;
        // The library takes a plain C callback, so the lambda captures nothing and reaches the
        // list through the data pointer.
        const herr_t walked = H5Literate(
            m_group->getId(), H5_INDEX_NAME, H5_ITER_INC, &at,
            [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
                static_cast<QStringList*>(data)->append(QString::fromUtf8(name));
                // Zero tells the library to go on; a positive value would end the walk early with
                // names missing.
                return 0;
            },
            &names);
        // Thrown as a library exception so that guarded adds the action and the library's own
        // error description.
        if (walked < 0) throw H5::GroupIException("H5Group::memberNames", "H5Literate failed");
        return names;
    });
}

QStringList H5Group::groupNames() const
{
    // Held over the listing and the lookups, so other users of the lock cannot change the group in
    // between. The calls inside take it again, so it has to allow nesting on one thread.
    H5Lock lock;
    QStringList names;
    for (const QString& name : memberNames())
        if (hasGroup(name)) names.append(name);
    return names;
}

QStringList H5Group::dataSetNames() const
{
    H5Lock lock;
    QStringList names;
    // Members that are neither groups nor datasets, such as named datatypes, appear in memberNames
    // but in neither filtered list.
    for (const QString& name : memberNames())
        if (hasDataSet(name)) names.append(name);
    return names;
}

H5Group H5Group::createGroup(const QString& name)
{
    return guarded(QStringLiteral("Could not create the HDF5 group %1").arg(name),
                   [&] { return H5Group(m_group->createGroup(toStd(name), linkCreation(name))); });
}

H5Group H5Group::group(const QString& name) const
{
    // One lock spans the check and the opening, so the member found is the member opened. The
    // check also vets the indexes along the path before openGroup walks them.
    H5Lock lock;
    if (!hasGroup(name))
        throw H5Error(toStd(QStringLiteral("There is no HDF5 group %1 in %2").arg(name, path())));
    return guarded(QStringLiteral("Could not open the HDF5 group %1").arg(name),
                   [&] { return H5Group(m_group->openGroup(toStd(name))); });
}

H5DataSet H5Group::dataSet(const QString& name) const
{
    H5Lock lock;
    if (!hasDataSet(name))
        throw H5Error(
            toStd(QStringLiteral("There is no HDF5 dataset %1 in %2").arg(name, path())));
    return guarded(QStringLiteral("Could not open the HDF5 dataset %1").arg(name), [&] {
        // Must come before openDataSet, which decodes the member's header, type included.
        requireSoundMemberHeader(*m_group, name);
        return H5DataSet(m_group->openDataSet(toStd(name)));
    });
}

H5DataSet H5Group::writeDataSet(const QString& name, const double* values, quint64 n,
                                const H5DataSetOptions& options)
{
    // The caller must provide n readable values; they are not needed once the call returns.
    return writeNumbers(*m_group, name, values, n, options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const OstrelArray& values,
                                const H5DataSetOptions& options)
{
    // Stores the elements in memory order as one dimension; any other shape is not recorded.
    return writeDataSet(name, values.memptr(), values.n_elem, options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<double>& values,
                                const H5DataSetOptions& options)
{
    return writeDataSet(name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<float>& values,
                                const H5DataSetOptions& options)
{
    return writeNumbers(*m_group, name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<qint64>& values,
                                const H5DataSetOptions& options)
{
    return writeNumbers(*m_group, name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<qint32>& values,
                                const H5DataSetOptions& options)
{
    return writeNumbers(*m_group, name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<qint16>& values,
                                const H5DataSetOptions& options)
{
    return writeNumbers(*m_group, name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<quint16>& values,
                                const H5DataSetOptions& options)
{
    return writeNumbers(*m_group, name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<quint8>& values,
                                const H5DataSetOptions& options)
{
    return writeNumbers(*m_group, name, values.data(), values.size(), options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const QStringList& values,
                                const H5DataSetOptions& options)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(values.size()));
    for (const QString& value : values)
        bytes.push_back(value.toUtf8());
    // The converted bytes live in this function until the write is done, which the pointers taken
    // from them depend on.
    return writeDataSet(name, bytes, options);
}

H5DataSet H5Group::writeDataSet(const QString& name, const std::vector<QByteArray>& utf8Texts,
                                const H5DataSetOptions& options)
{
    return guarded(QStringLiteral("Could not write the HDF5 dataset %1").arg(name), [&] {
        std::vector<const char*> texts;
        texts.reserve(utf8Texts.size());
        // The library reads variable-length texts through an array of char pointers. These borrow
        // from utf8Texts, which must stay unchanged until the write ends. A null QByteArray yields
        // a pointer to an empty string, so it is stored as an empty text.
        for (const QByteArray& text : utf8Texts)
            texts.push_back(text.constData());
        const H5::StrType type = utf8Type();
        H5::DataSet ds = createOneDimensional(*m_group, name, type, quint64(texts.size()), options);
        // The buffer gets 32 bytes per text, kept between 1024 bytes and 1 MiB: 1 text gives 1024,
        // 100 give 3200, and 40000 would need 1280000 and get 1048576.
        if (!texts.empty())
            ds.write(texts.data(), type, H5::DataSpace::ALL, H5::DataSpace::ALL, textTransfer(texts.size()));
        return H5DataSet(ds);
    });
}

H5DataSet H5Group::writeText(const QString& name, const QString& text)
{
    return guarded(QStringLiteral("Could not write the HDF5 dataset %1").arg(name), [&] {
        const H5::StrType type = utf8Type();
        H5::DataSet ds = m_group->createDataSet(toStd(name), type, H5::DataSpace(H5S_SCALAR),
                                                H5::DSetCreatPropList::DEFAULT, H5::DSetAccPropList::DEFAULT,
                                                linkCreation(name));
        // Kept in a named variable because data points into it until the write below.
        const QByteArray bytes = text.toUtf8();
        const char* data = bytes.constData();
        // One transfer list for every single text (records are stored by the hundred), kept like
        // the link list above.
        static const H5::DSetMemXferPropList* const single = new H5::DSetMemXferPropList(textTransfer(1));
        // Even for a single text the library expects the address of the char pointer, not the
        // characters.
        ds.write(static_cast<const void*>(&data), type, H5::DataSpace::ALL, H5::DataSpace::ALL, *single);
        return H5DataSet(ds);
    });
}

void H5Group::remove(const QString& name)
{
    // Only the link goes: an object with another link elsewhere in the file stays reachable
    // through that one.
    guarded(QStringLiteral("Could not remove the HDF5 member %1").arg(name),
            [&] { m_group->unlink(toStd(name)); });
}

bool H5Group::hasAttribute(const QString& name) const
{
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one; the setters below call differently named functions and need no prefix.
    return h5internal::hasAttribute(*m_group, name);
}

QStringList H5Group::attributeNames() const
{
    return h5internal::attributeNames(*m_group);
}

QString H5Group::textAttribute(const QString& name) const
{
    // Gives the first text when the attribute holds several and an empty one when it holds none;
    // an attribute that is not text throws.
    return h5internal::textAttribute(*m_group, name);
}

QString H5Group::textAttribute(const QString& name, quint64 maxBytes) const
{
    return h5internal::textAttribute(*m_group, name, maxBytes);
}

double H5Group::numberAttribute(const QString& name) const
{
    // Accepts an integer or floating-point attribute of exactly one element and converts it to
    // double, so integers beyond 2^53 may be rounded.
    return h5internal::numberAttribute(*m_group, name);
}

void H5Group::setAttribute(const QString& name, const QString& value)
{
    // An attribute already there under this name is removed and made anew, so its stored type may
    // change, for example from number to text.
    setTextAttribute(*m_group, name, value);
}

void H5Group::setAttribute(const QString& name, double value)
{
    setNumberAttribute(*m_group, name, value);
}

void H5Group::setAttribute(const QString& name, qint64 value)
{
    // Keeps all 64 bits: 9007199254740993 is stored exactly, where the double overload would round
    // it to 9007199254740992.
    setIntegerAttribute(*m_group, name, value);
}

void H5Group::setAttribute(const QString& name, qint32 value)
{
    setInt32Attribute(*m_group, name, value);
}

H5StoredType H5Group::attributeType(const QString& name) const
{
    // Looks at the type only, without reading the value.
    return h5internal::attributeType(*m_group, name);
}

H5::Group& H5Group::h5()
{
    // Still owned by this object, so the reference must not outlive it. Assigning to this H5Group
    // changes what the reference stands for.
    return *m_group;
}

const H5::Group& H5Group::h5() const
{
    return *m_group;
}
