#include "hdf5/h5internal.h"

#include <H5Cpp.h>

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Checks of damaged files that the library itself does not make before it trusts what it reads.
//
// Variable-length texts are stored as descriptors (length, global heap collection, object index);
// the library sizes its conversion buffer by the length and copies the heap object into it by the
// object's own size, trusting both. Before a read of such texts from a file opened read-only, the
// descriptors are read raw and each is checked against the heap collection it names, which is read
// and walked here as the library would walk it: a damaged file is refused instead of making the
// library allocate gigabytes, overrun its buffer or loop for ever in a collection of zero-sized objects.
//
// Attribute messages of version-1 object headers (which carry no checksums) are walked before the
// library decodes them, so that messages claiming more than they hold are refused.

namespace h5internal {

namespace {

constexpr const char* kDescriptorTag = "ostrel raw variable-length descriptor";

// A conversion from a variable-length string to our tagged opaque type of the same size that leaves
// the bytes as read from the file: the raw descriptors.
herr_t keepDescriptors(hid_t src, hid_t dst, H5T_cdata_t* cdata, size_t, size_t, size_t, void*, void*, hid_t)
{
    switch (cdata->command) {
    case H5T_CONV_INIT: {
        if (H5Tis_variable_str(src) <= 0 || H5Tget_class(dst) != H5T_OPAQUE) return -1;
        char* tag = H5Tget_tag(dst);
        const bool ours = tag && std::strcmp(tag, kDescriptorTag) == 0;
        H5free_memory(tag);
        if (!ours || H5Tget_size(src) != H5Tget_size(dst)) return -1;
        cdata->need_bkg = H5T_BKG_NO;
        return 0;
    }
    case H5T_CONV_CONV:
    case H5T_CONV_FREE:
        return 0;
    }
    return -1;
}

void registerDescriptorConversion()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const hid_t text = H5Tcopy(H5T_C_S1);
        H5Tset_size(text, H5T_VARIABLE);
        const hid_t raw = H5Tcreate(H5T_OPAQUE, 16);
        H5Tset_tag(raw, kDescriptorTag);
        H5Tregister(H5T_PERS_SOFT, "ostrel raw descriptors", text, raw, keepDescriptors);
        H5Tclose(raw);
        H5Tclose(text);
    });
}

struct Id
{
    hid_t id;
    herr_t (*close)(hid_t);
    ~Id()
    {
        if (id >= 0) close(id);
    }
};

quint64 littleEndian(const unsigned char* p, size_t bytes)
{
    quint64 value = 0;
    for (size_t i = bytes; i > 0; --i)
        value = (value << 8) | p[i - 1];
    return value;
}

// The sizes of the objects of one global heap collection by index; empty `why` when it walks cleanly.
struct Collection
{
    QString why;
    QHash<quint64, quint64> sizes;
};

Collection readCollection(QFile& file, quint64 base, quint64 address, quint64 fileBytes, size_t sizeofSize)
{
    Collection c;
    const quint64 header = 8 + sizeofSize;
    const quint64 objectHeader = 8 + sizeofSize;
    if (address > fileBytes || base > fileBytes - address || fileBytes - base - address < header) {
        c.why = QStringLiteral("its heap collection at %1 lies outside the file").arg(address);
        return c;
    }
    if (!file.seek(qint64(base + address))) {
        c.why = QStringLiteral("its heap collection at %1 cannot be read").arg(address);
        return c;
    }
    const QByteArray head = file.read(qint64(header));
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    if (quint64(head.size()) != header || std::memcmp(h, "GCOL", 4) != 0 || h[4] != 1) {
        c.why = QStringLiteral("there is no heap collection at %1").arg(address);
        return c;
    }
    const quint64 size = littleEndian(h + 8, sizeofSize);
    if (size < header || size > fileBytes - base - address) {
        c.why = QStringLiteral("the heap collection at %1 claims %2 bytes").arg(address).arg(size);
        return c;
    }
    file.seek(qint64(base + address));
    const QByteArray bytes = file.read(qint64(size));
    if (quint64(bytes.size()) != size) {
        c.why = QStringLiteral("the heap collection at %1 cannot be read").arg(address);
        return c;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    quint64 at = header;
    while (at < size) {
        if (size - at < objectHeader) break; // too small for an object: free space
        const quint64 index = littleEndian(p + at, 2);
        const quint64 objectBytes = littleEndian(p + at + 8, sizeofSize);
        if (objectBytes > size) {
            c.why = QStringLiteral("an object of the heap collection at %1 claims %2 bytes").arg(address).arg(objectBytes);
            return c;
        }
        const quint64 need = index > 0 ? objectHeader + ((objectBytes + 7) & ~quint64(7)) : objectBytes;
        if (need == 0 || need > size - at) {
            c.why = QStringLiteral("the objects of the heap collection at %1 do not fit it").arg(address);
            return c;
        }
        if (index > 0) c.sizes.insert(index, objectBytes);
        at += need;
    }
    return c;
}

// What the checks learnt of one read-only open of a file, under the library's serial number of that
// open (every open, also a later one of the same file, gets a new one): the file's size and layout
// numbers, read once, the object headers and groups found sound and the heap collections walked.
// While the library has the file open read-only nothing it reads changes, so each is checked once
// per open instead of once per text, attribute or member; a refusal is never kept and is repeated.
struct OpenFacts
{
    unsigned long fileno = 0;
    bool readOnly = false;
    bool layout = false; // the sizes below could be read
    QString fileName;
    quint64 bytes = 0;
    size_t sizeofAddr = 8;
    size_t sizeofSize = 8;
    hsize_t userBlock = 0;
    unsigned ik = 0;
    unsigned lk = 0;
    QSet<quint64> soundHeaders;
    QSet<quint64> soundGroups;
    QHash<quint64, Collection> collections;
};

// The facts of the few most recent opens, used under the layer's lock.
std::vector<std::unique_ptr<OpenFacts>> recent;

// The facts of the open that `object` belongs to (info gets its basic header summary); null when
// the open cannot be told. Called under the layer's lock.
OpenFacts* factsOf(const H5::H5Object& object, H5O_info_t& info)
{
    if (H5Oget_info2(object.getId(), &info, H5O_INFO_BASIC) < 0) return nullptr;
    for (const std::unique_ptr<OpenFacts>& facts : recent)
        if (facts->fileno == info.fileno) return facts.get();
    const Id fileId{H5Iget_file_id(object.getId()), H5Fclose};
    if (fileId.id < 0) return nullptr;
    auto facts = std::make_unique<OpenFacts>();
    facts->fileno = info.fileno;
    unsigned intent = 0;
    facts->readOnly = H5Fget_intent(fileId.id, &intent) >= 0 && !(intent & H5F_ACC_RDWR);
    facts->fileName = fileNameOf(object);
    if (facts->readOnly) {
        const qint64 size = QFileInfo(facts->fileName).size();
        facts->bytes = size > 0 ? quint64(size) : 0;
        const Id fcpl{H5Fget_create_plist(fileId.id), H5Pclose};
        facts->layout = fcpl.id >= 0 && H5Pget_sizes(fcpl.id, &facts->sizeofAddr, &facts->sizeofSize) >= 0
            && H5Pget_userblock(fcpl.id, &facts->userBlock) >= 0 && H5Pget_sym_k(fcpl.id, &facts->ik, &facts->lk) >= 0
            && facts->sizeofAddr > 0 && facts->sizeofAddr <= 8 && facts->sizeofSize > 0 && facts->sizeofSize <= 8;
    }
    constexpr size_t kept = 4;
    if (recent.size() >= kept) recent.erase(recent.begin());
    recent.push_back(std::move(facts));
    return recent.back().get();
}

} // namespace

void forgetChecks(const H5::H5Object& object)
{
    H5O_info_t info;
    if (H5Oget_info2(object.getId(), &info, H5O_INFO_BASIC) < 0) return;
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const std::unique_ptr<OpenFacts>& facts) { return facts->fileno == info.fileno; }),
                 recent.end());
}

quint64 readOnlyFileBytes(const H5::H5Object& object)
{
    H5O_info_t info;
    const OpenFacts* facts = factsOf(object, info);
    return facts && facts->readOnly && facts->bytes > 0 ? facts->bytes : 0;
}

void requireBoundedTexts(const H5::H5Object& object, const H5::StrType& stored, size_t n, const RawRead& readRaw,
                         const QString& what, quint64 maxBytes)
{
    const auto tooLong = [&](quint64 length) {
        return H5Error(toStd(QStringLiteral("%1: a text of %2 bytes is longer than the %3 bytes it may have")
                                 .arg(what)
                                 .arg(length)
                                 .arg(maxBytes)));
    };
    if (n == 0) return;
    if (!stored.isVariableStr()) {
        if (quint64(stored.getSize()) > maxBytes) throw tooLong(quint64(stored.getSize()));
        return;
    }
    H5O_info_t info;
    OpenFacts* facts = factsOf(object, info);
    if (!facts) return;
    // Files this process writes keep part of their heaps in the library's cache: their texts are
    // checked for their length alone.
    const bool ownFile = !facts->readOnly;
    if (ownFile && maxBytes == std::numeric_limits<quint64>::max()) return;
    size_t sizeofAddr = 8;
    size_t sizeofSize = 8;
    hsize_t userBlock = 0;
    if (ownFile) {
        const Id fileId{H5Iget_file_id(object.getId()), H5Fclose};
        const Id fcpl{fileId.id >= 0 ? H5Fget_create_plist(fileId.id) : -1, H5Pclose};
        if (fcpl.id < 0 || H5Pget_sizes(fcpl.id, &sizeofAddr, &sizeofSize) < 0 || sizeofAddr == 0 || sizeofAddr > 8
            || sizeofSize == 0 || sizeofSize > 8)
            throw H5Error(toStd(what + QStringLiteral(": the file's address sizes cannot be read")));
    } else {
        if (!facts->layout) throw H5Error(toStd(what + QStringLiteral(": the file's address sizes cannot be read")));
        sizeofAddr = facts->sizeofAddr;
        sizeofSize = facts->sizeofSize;
        userBlock = facts->userBlock;
    }

    // The file is opened only to walk a heap collection this open has not walked yet.
    QFile file(facts->fileName);
    const auto openFile = [&] {
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            throw H5Error(toStd(what + QStringLiteral(": the file cannot be read")));
    };
    if (!ownFile && facts->bytes == 0) openFile();
    const quint64 fileBytes = ownFile ? std::numeric_limits<quint64>::max() : facts->bytes;

    // The library sizes its buffer by the length times the size of a character, which the file
    // records too: texts are of one-byte characters.
    const hid_t character = H5Tget_super(stored.getId());
    if (character >= 0) {
        const size_t unit = H5Tget_size(character);
        H5Tclose(character);
        if (unit != 1)
            throw H5Error(toStd(QStringLiteral("%1: its texts claim characters of %2 bytes").arg(what).arg(unit)));
    }

    registerDescriptorConversion();
    const size_t descriptorBytes = 4 + sizeofAddr + 4;
    H5::DataType raw(H5T_OPAQUE, descriptorBytes);
    raw.setTag(kDescriptorTag);
    std::vector<unsigned char> descriptors(n * descriptorBytes);
    readRaw(raw, static_cast<void*>(descriptors.data()));

    QHash<quint64, Collection>& collections = facts->collections;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* d = descriptors.data() + i * descriptorBytes;
        const quint64 length = littleEndian(d, 4);
        const quint64 address = littleEndian(d + 4, sizeofAddr);
        const quint64 index = littleEndian(d + 4 + sizeofAddr, 4);
        if (length > maxBytes) throw tooLong(length);
        if (address == 0 || ownFile) continue; // no text stored, or no heap to check
        const auto refuse = [&](const QString& why) {
            throw H5Error(toStd(QStringLiteral("%1: text %2 of %3 is damaged (%4)").arg(what).arg(i + 1).arg(n).arg(why)));
        };
        if (length > fileBytes)
            refuse(QStringLiteral("it claims %1 bytes in a file of %2 bytes").arg(length).arg(fileBytes));
        auto c = collections.find(address);
        if (c == collections.end()) {
            openFile();
            Collection walked = readCollection(file, userBlock, address, fileBytes, sizeofSize);
            // A damaged collection is walked again by the next read, to be refused again.
            if (!walked.why.isEmpty()) refuse(walked.why);
            c = collections.insert(address, std::move(walked));
        }
        const auto object = c->sizes.constFind(index);
        if (object == c->sizes.constEnd())
            refuse(QStringLiteral("its heap collection at %1 has no object %2").arg(address).arg(index));
        if (*object != length)
            refuse(QStringLiteral("it claims %1 bytes, its heap object holds %2").arg(length).arg(*object));
    }
}

namespace {

using Refusal = std::function<void(const QString&)>;

// The length of an encoded datatype of at most `bytes` bytes at p, walked as the library decodes it
// (class and version, size, the properties of the class, member names and nested types), so that what
// the library would copy or follow past the message is refused first: names must end with their zero
// byte inside the type, counts of members and dimensions must fit it. `refuse` throws.
quint64 datatypeLength(const unsigned char* p, quint64 bytes, int depth, const Refusal& refuse)
{
    if (depth > 16) refuse(QStringLiteral("a type nests more than 16 levels deep"));
    if (bytes < 8) refuse(QStringLiteral("a type is cut short"));
    const unsigned kind = p[0] & 0x0f;
    const unsigned version = p[0] >> 4;
    if (version < 1 || version > 3 || kind > 10) refuse(QStringLiteral("a type is damaged"));
    const quint64 bits = littleEndian(p + 1, 3);
    const quint64 size = littleEndian(p + 4, 4);
    quint64 at = 8;
    const auto need = [&](quint64 n) {
        if (n > bytes - at) refuse(QStringLiteral("a type claims more than it holds"));
    };
    // A name ended by its zero byte, padded to a multiple of 8 bytes before version 3.
    const auto skipName = [&] {
        quint64 n = 0;
        while (at + n < bytes && p[at + n] != 0)
            ++n;
        if (at + n == bytes) refuse(QStringLiteral("a name inside a type is not ended"));
        const quint64 length = version < 3 ? (n + 1 + 7) & ~quint64(7) : n + 1;
        need(length);
        at += length;
    };
    const auto nested = [&] { at += datatypeLength(p + at, bytes - at, depth + 1, refuse); };
    switch (kind) {
    case 0: // integer: bit offset, precision
    case 4: // bit field
        need(4);
        at += 4;
        break;
    case 1: // floating point: offset, precision, exponent and mantissa places, bias
        need(12);
        at += 12;
        break;
    case 2: // time: precision
        need(2);
        at += 2;
        break;
    case 5: // opaque: a tag whose padded length the bit field gives
        need(bits & 0xff);
        at += bits & 0xff;
        break;
    case 6: { // compound: members of name, offset (and before version 2 dimensions) and type
        const quint64 members = bits & 0xffff;
        quint64 offsetBytes = 1;
        for (quint64 v = size; v > 0xff; v >>= 8)
            ++offsetBytes;
        for (quint64 m = 0; m < members; ++m) {
            skipName();
            const quint64 fixed = version == 3 ? offsetBytes : version == 2 ? 4 : 4 + 28;
            need(fixed);
            at += fixed;
            nested();
        }
        break;
    }
    case 8: { // enumeration: the base type, the members' names, then their values
        const quint64 members = bits & 0xffff;
        need(8);
        const quint64 valueBytes = littleEndian(p + at + 4, 4);
        nested();
        for (quint64 m = 0; m < members; ++m)
            skipName();
        if (members > 0 && valueBytes > (bytes - at) / members)
            refuse(QStringLiteral("an enumeration's values run past its type"));
        at += members * valueBytes;
        break;
    }
    case 9: // variable length: the base type
        nested();
        break;
    case 10: { // array: rank, dimensions (and before version 3 their permutation), the base type
        need(1);
        const quint64 rank = p[at];
        if (rank > 32) refuse(QStringLiteral("an array type has %1 dimensions").arg(rank));
        const quint64 fixed = version < 3 ? 4 + 8 * rank : 1 + 4 * rank;
        need(fixed);
        at += fixed;
        nested();
        break;
    }
    default: // text, reference: no properties
        break;
    }
    return at;
}

// Walks a version-1 object header that starts at `start` (a file offset): every chunk must lie in the
// file and every message in its chunk; attribute messages must be the object's own and hold what they
// claim; the types of attributes and of the object itself must decode inside their messages.
// Version-2 headers carry checksums that the library verifies; they are left to it.
struct SymbolTable
{
    bool found = false;
    quint64 btree = 0;
    quint64 heap = 0;
};

// What a walk of a header learns of its attributes: the names of the attribute messages, in message
// order, and whether the header keeps further attributes in dense storage (an attribute info message).
struct HeaderAttributes
{
    bool walked = false;
    bool dense = false;
    QStringList names;
};

void checkVersion1Header(QFile& file, quint64 start, quint64 userBlock, size_t sizeofAddr, size_t sizeofSize,
                         const QString& where, SymbolTable* table = nullptr, HeaderAttributes* attributes = nullptr)
{
    const quint64 fileBytes = quint64(file.size());
    if (start > fileBytes || fileBytes - start < 16 || !file.seek(qint64(start))) return;
    const QByteArray head = file.read(16);
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    if (head.size() != 16 || h[0] != 1) return;
    const auto refuse = [&](const QString& why) { throw H5Error(toStd(where + QStringLiteral(" is damaged: ") + why)); };
    struct Chunk
    {
        quint64 offset;
        quint64 size;
    };
    // Every message of every chunk, as the library decodes them: it walks each chunk to its end,
    // whatever number of messages the header states, so a damaged message after that number is read.
    std::vector<Chunk> chunks{{start + 16, littleEndian(h + 8, 4)}};
    for (size_t c = 0; c < chunks.size(); ++c) {
        if (chunks.size() > 64) refuse(QStringLiteral("its header continues in more than 64 chunks"));
        const Chunk chunk = chunks[c];
        if (chunk.offset > fileBytes || chunk.size > fileBytes - chunk.offset)
            refuse(QStringLiteral("a chunk of its header lies outside the file"));
        file.seek(qint64(chunk.offset));
        const QByteArray bytes = file.read(qint64(chunk.size));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        quint64 at = 0;
        while (chunk.size - at >= 8) {
            const quint64 type = littleEndian(p + at, 2);
            const quint64 size = littleEndian(p + at + 2, 2);
            const unsigned flags = p[at + 4];
            at += 8;
            if (size > chunk.size - at) refuse(QStringLiteral("a message of its header runs past its chunk"));
            const unsigned char* m = p + at;
            if (type == 0x0011 && table && size >= 2 * sizeofAddr) { // symbol table of an old-style group
                table->found = true;
                table->btree = littleEndian(m, sizeofAddr);
                table->heap = littleEndian(m + sizeofAddr, sizeofAddr);
            }
            if (type == 0x0015 && attributes) attributes->dense = true; // attribute info: dense storage
            if (type == 0x0003 && !(flags & 0x02)) // the object's own type (not one shared from elsewhere)
                datatypeLength(m, size, 0, [&](const QString& why) { refuse(QStringLiteral("its type: ") + why); });
            if (type == 0x0010) { // continuation
                if (size < sizeofAddr + sizeofSize) refuse(QStringLiteral("a continuation message is too short"));
                chunks.push_back({userBlock + littleEndian(m, sizeofAddr), littleEndian(m + sizeofAddr, sizeofSize)});
            } else if (type == 0x000C) { // attribute
                if (flags & 0x02) refuse(QStringLiteral("an attribute is a shared message"));
                if (size < 8) refuse(QStringLiteral("an attribute message is too short"));
                const unsigned version = m[0];
                if (version < 1 || version > 3) refuse(QStringLiteral("an attribute message has version %1").arg(version));
                if (version >= 2 && (m[1] & 0x03)) refuse(QStringLiteral("an attribute shares its type or extent"));
                const quint64 name = littleEndian(m + 2, 2);
                const quint64 type = littleEndian(m + 4, 2);
                const quint64 space = littleEndian(m + 6, 2);
                const auto padded = [version](quint64 n) { return version == 1 ? (n + 7) & ~quint64(7) : n; };
                const quint64 fixed = version == 3 ? 9 : 8;
                if (fixed + padded(name) + padded(type) + padded(space) > size)
                    refuse(QStringLiteral("an attribute message claims more than it holds"));
                // The parts the library decodes one by one: a name ended by its zero byte (the library
                // copies up to it), a type and an extent of a version it reads, each at least as long as
                // its fixed part. One that fails to decode, while the library lists an object's
                // attributes, made it close attributes it never opened.
                const unsigned char* t = m + fixed + padded(name);
                const unsigned char* e = t + padded(type);
                // The library compares the length it stores with the name's own.
                if (name < 2 || m[fixed + name - 1] != 0 || std::memchr(m + fixed, 0, size_t(name - 1)))
                    refuse(QStringLiteral("an attribute's name is not ended as it says"));
                if (attributes)
                    attributes->names << QString::fromUtf8(reinterpret_cast<const char*>(m + fixed), int(name - 1));
                datatypeLength(t, type, 0, [&](const QString& why) { refuse(QStringLiteral("an attribute's type: ") + why); });
                if (space < 4 || e[0] < 1 || e[0] > 2 || (e[0] == 1 && space < 8))
                    refuse(QStringLiteral("an attribute's extent is damaged"));
                // The values follow: as many elements as the extent holds, of the type's size.
                const quint64 values = size - (fixed + padded(name) + padded(type) + padded(space));
                {
                    const unsigned kind = t[0] & 0x0f;
                    quint64 elementBytes = 0;
                    if (kind == 9) { // variable-length: a descriptor in the file, of the size it records
                        elementBytes = 4 + sizeofAddr + 4;
                        if (littleEndian(t + 4, 4) != elementBytes)
                            refuse(QStringLiteral("an attribute's variable-length type has the size %1")
                                       .arg(littleEndian(t + 4, 4)));
                    } else if (kind <= 5 || kind == 7 || kind == 8)
                        elementBytes = littleEndian(t + 4, 4);
                    const unsigned spaceVersion = e[0];
                    const unsigned rank = e[1];
                    const quint64 dimsAt = spaceVersion == 1 ? 8 : 4;
                    bool none = spaceVersion >= 2 && e[3] == 2; // the null extent
                    quint64 elements = 1;
                    if (rank > 32 || dimsAt + quint64(rank) * sizeofSize > space) {
                        refuse(QStringLiteral("an attribute's extent claims more than it holds"));
                    }
                    for (unsigned d = 0; d < rank && !none; ++d) {
                        const quint64 extent = littleEndian(e + dimsAt + d * sizeofSize, sizeofSize);
                        if (extent == 0) none = true;
                        else if (elements > size / extent) elements = size + 1;
                        else elements *= extent;
                    }
                    if (none) elements = 0;
                    if (elementBytes > 0 && (elements > size || elements * elementBytes > values))
                        refuse(QStringLiteral("an attribute claims more values than its message holds"));
                }
            }
            at += size;
        }
    }
    if (attributes) attributes->walked = true;
}

// The B-tree and symbol nodes of an old-style group and the local heap of its names, as the library
// will read them: every node of the size the file's node ranks give, inside the file, with no more
// entries than a node holds and names inside the heap.
void checkSymbolTable(QFile& file, const SymbolTable& table, quint64 userBlock, size_t A, size_t S, unsigned ik,
                      unsigned lk, const QString& where)
{
    const quint64 fileBytes = quint64(file.size());
    const auto refuse = [&](const QString& why) { throw H5Error(toStd(where + QStringLiteral(" is damaged: ") + why)); };
    const auto within = [&](quint64 address, quint64 bytes) {
        return address <= fileBytes && userBlock <= fileBytes - address && bytes <= fileBytes - address - userBlock;
    };
    const auto read = [&](quint64 address, quint64 bytes) {
        file.seek(qint64(userBlock + address));
        return file.read(qint64(bytes));
    };
    if (ik == 0 || lk == 0) refuse(QStringLiteral("its file gives B-tree nodes no entries"));
    const quint64 heapHeader = 8 + 2 * S + A;
    if (!within(table.heap, heapHeader)) refuse(QStringLiteral("the heap of its names lies outside the file"));
    const QByteArray heap = read(table.heap, heapHeader);
    const auto* hp = reinterpret_cast<const unsigned char*>(heap.constData());
    if (std::memcmp(hp, "HEAP", 4) != 0) refuse(QStringLiteral("the heap of its names is missing"));
    const quint64 names = littleEndian(hp + 8, S);
    if (!within(littleEndian(hp + 8 + 2 * S, A), names)) refuse(QStringLiteral("the heap of its names lies outside the file"));

    const quint64 undefined = A == 8 ? ~quint64(0) : (quint64(1) << (8 * A)) - 1;
    const quint64 treeNode = 8 + 2 * A + (2 * quint64(ik) + 1) * S + 2 * quint64(ik) * A;
    const quint64 entryBytes = S + A + 4 + 4 + 16;
    const quint64 symbolNode = 8 + 2 * quint64(lk) * entryBytes;
    std::vector<std::pair<quint64, int>> pending{{table.btree, -1}};
    QSet<quint64> seen;
    while (!pending.empty()) {
        const auto [address, expectedLevel] = pending.back();
        pending.pop_back();
        if (seen.contains(address)) refuse(QStringLiteral("its B-tree reaches one node twice"));
        seen.insert(address);
        if (seen.size() > 1000000) refuse(QStringLiteral("its B-tree has more than a million nodes"));
        if (!within(address, treeNode)) refuse(QStringLiteral("a node of its B-tree lies outside the file"));
        const QByteArray node = read(address, treeNode);
        const auto* p = reinterpret_cast<const unsigned char*>(node.constData());
        if (std::memcmp(p, "TREE", 4) != 0 || p[4] != 0) refuse(QStringLiteral("a node of its B-tree is none"));
        const int level = p[5];
        const quint64 entries = littleEndian(p + 6, 2);
        if ((expectedLevel >= 0 && level != expectedLevel) || entries > 2 * quint64(ik))
            refuse(QStringLiteral("a node of its B-tree claims %1 entries at level %2").arg(entries).arg(level));
        for (int sibling = 0; sibling < 2; ++sibling) {
            const quint64 s = littleEndian(p + 8 + quint64(sibling) * A, A);
            if (s != undefined && !within(s, treeNode)) refuse(QStringLiteral("a node of its B-tree lies outside the file"));
        }
        const unsigned char* k = p + 8 + 2 * A;
        for (quint64 i = 0; i <= entries; ++i)
            if (littleEndian(k + i * (S + A), S) > names) refuse(QStringLiteral("a key of its B-tree lies outside its heap"));
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 child = littleEndian(k + i * (S + A) + S, A);
            if (level > 0) {
                pending.emplace_back(child, level - 1);
                continue;
            }
            if (!within(child, symbolNode)) refuse(QStringLiteral("a symbol node lies outside the file"));
            const QByteArray sn = read(child, symbolNode);
            const auto* q = reinterpret_cast<const unsigned char*>(sn.constData());
            if (std::memcmp(q, "SNOD", 4) != 0 || q[4] != 1) refuse(QStringLiteral("a symbol node is none"));
            const quint64 symbols = littleEndian(q + 6, 2);
            if (symbols > 2 * quint64(lk)) refuse(QStringLiteral("a symbol node claims %1 entries").arg(symbols));
            for (quint64 e = 0; e < symbols; ++e) {
                const unsigned char* entry = q + 8 + e * entryBytes;
                if (littleEndian(entry, S) >= names) refuse(QStringLiteral("a member's name lies outside its heap"));
                if (littleEndian(entry + S, A) > fileBytes) refuse(QStringLiteral("a member lies outside the file"));
            }
        }
    }
}

} // namespace

void requireSoundSymbolTable(const H5::H5Object& group)
{
    H5O_info_t info;
    OpenFacts* facts = factsOf(group, info);
    if (!facts || !facts->readOnly || !facts->layout) return;
    // Each group once per open: a group of many members is asked about each of them.
    if (facts->soundGroups.contains(quint64(info.addr))) return;
    QFile file(facts->fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString where = QStringLiteral("The HDF5 group %1 of %2").arg(pathForMessage(group), facts->fileName);
    SymbolTable table;
    checkVersion1Header(file, facts->userBlock + quint64(info.addr), facts->userBlock, facts->sizeofAddr,
                        facts->sizeofSize, where, &table);
    if (table.found)
        checkSymbolTable(file, table, facts->userBlock, facts->sizeofAddr, facts->sizeofSize, facts->ik, facts->lk,
                         where);
    facts->soundGroups.insert(quint64(info.addr));
}

void requireSoundAttributeMessages(const H5::H5Object& object)
{
    H5O_info_t info;
    OpenFacts* facts = factsOf(object, info);
    if (!facts || !facts->readOnly || !facts->layout) return;
    // Each header once per open: an object's attributes are read one by one.
    if (facts->soundHeaders.contains(quint64(info.addr))) return;
    QFile file(facts->fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    checkVersion1Header(file, facts->userBlock + quint64(info.addr), facts->userBlock, facts->sizeofAddr,
                        facts->sizeofSize,
                        QStringLiteral("The HDF5 object %1 of %2").arg(pathForMessage(object), facts->fileName));
    facts->soundHeaders.insert(quint64(info.addr));
}

bool attributeNamesOfHeader(const H5::H5Object& object, QStringList& names)
{
    H5O_info_t info;
    OpenFacts* facts = factsOf(object, info);
    if (!facts || !facts->readOnly || !facts->layout) return false;
    QFile file(facts->fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    HeaderAttributes attributes;
    checkVersion1Header(file, facts->userBlock + quint64(info.addr), facts->userBlock, facts->sizeofAddr,
                        facts->sizeofSize,
                        QStringLiteral("The HDF5 object %1 of %2").arg(pathForMessage(object), facts->fileName),
                        nullptr, &attributes);
    if (!attributes.walked || attributes.dense) return false;
    names = attributes.names;
    return true;
}

void requireSoundMemberHeader(const H5::H5Object& group, const QString& name)
{
    H5O_info_t info;
    OpenFacts* facts = factsOf(group, info);
    if (!facts || !facts->readOnly || !facts->layout) return;
    // The summary loads the member's header without decoding its messages; one that cannot be had is
    // reported by the open that follows.
    H5O_info_t member;
    if (H5Oget_info_by_name2(group.getId(), toStd(name).c_str(), &member, H5O_INFO_BASIC, H5P_DEFAULT) < 0) return;
    if (facts->soundHeaders.contains(quint64(member.addr))) return;
    QFile file(facts->fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    checkVersion1Header(file, facts->userBlock + quint64(member.addr), facts->userBlock, facts->sizeofAddr,
                        facts->sizeofSize,
                        QStringLiteral("The HDF5 object %1/%2 of %3")
                            .arg(pathForMessage(group) == QLatin1String("/") ? QString() : pathForMessage(group),
                                 name, facts->fileName));
    facts->soundHeaders.insert(quint64(member.addr));
}

void requireSoundRootHeader(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray head = file.read(96);
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    // Superblocks of version 0 and 1 at the start of the file (no user block); later versions carry
    // checksums.
    if (head.size() < 96 || std::memcmp(h, "\x89HDF\r\n\x1a\n", 8) != 0 || h[8] > 1) return;
    const size_t sizeofAddr = h[13];
    const size_t sizeofSize = h[14];
    if (sizeofAddr != 8 || sizeofSize != 8) return;
    // Base, free-space, end-of-file and driver addresses, then the root group's entry: the offset of
    // its name, then the address of its object header.
    const size_t entry = (h[8] == 0 ? 24 : 28) + 4 * sizeofAddr;
    if (quint64(head.size()) < entry + sizeofSize + sizeofAddr) return;
    const quint64 base = littleEndian(h + (h[8] == 0 ? 24 : 28), sizeofAddr);
    if (base != 0) return;
    const quint64 root = littleEndian(h + entry + sizeofSize, sizeofAddr);
    checkVersion1Header(file, root, 0, sizeofAddr, sizeofSize,
                        QStringLiteral("The root group of the HDF5 file %1").arg(fileName));
}

} // namespace h5internal
