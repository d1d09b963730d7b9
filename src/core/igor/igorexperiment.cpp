#include "igor/igorexperiment.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

enum RecordType : uint16_t { Variables = 1, Wave = 3, FolderStart = 9, FolderEnd = 10 };

constexpr int64_t kBinaryHeaderSize = 64; // the size fields before the wave header
constexpr int64_t kWaveHeaderSize = 320;
constexpr int64_t kWaveDataOffset = kBinaryHeaderSize + kWaveHeaderSize;

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

int32_t le32s(const unsigned char* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

double le64f(const unsigned char* p)
{
    const uint64_t bits = uint64_t(uint32_t(le32s(p))) | uint64_t(uint32_t(le32s(p + 4))) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A NUL-terminated name in a field of at most `width` bytes.
std::string fieldName(const unsigned char* p, size_t width)
{
    size_t n = 0;
    while (n < width && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// One record's data, every field read checked against its length.
struct Record
{
    const unsigned char* data;
    int64_t size;
    size_t offset; // of the record header in the file

    [[noreturn]] void malformed(const std::string& what) const
    {
        throw std::runtime_error("Malformed record at offset " + std::to_string(offset) + ": " + what +
                                 "; bad pxp file?");
    }
    void need(int64_t end, const char* what) const
    {
        if (end > size)
            malformed(what);
    }
    int16_t i16(int64_t at) const { return int16_t(le16(data + at)); }
    int32_t i32(int64_t at) const { return le32s(data + at); }
};

class Reader
{
public:
    explicit Reader(IgorFolder& root) : m_current(&root), m_root(&root) {}

    void read(const unsigned char* file, size_t size)
    {
        size_t offset = 0;
        while (offset < size) {
            if (size - offset < 8)
                throw std::runtime_error("Invalid record header; bad pxp file?");
            const unsigned char* header = file + offset;
            const uint16_t type = le16(header);
            const int32_t length = le32s(header + 4);
            const Record record{header + 8, length, offset};
            if (length < 0)
                record.malformed("negative data length " + std::to_string(length));
            if (uint64_t(length) > size - offset - 8)
                throw std::runtime_error("File record too long; bad pxp file?");
            switch (type) {
            case Variables: variables(record); break;
            case Wave: wave(record); break;
            case FolderStart: folderStart(record); break;
            case FolderEnd: folderEnd(record); break;
            default: break; // history, procedures, packed files and superseded records
            }
            offset += 8 + size_t(length);
        }
    }

private:
    void variables(const Record& r)
    {
        r.need(2, "variables record without its version");
        const int version = r.i16(0);
        if (version != 1 && version != 2)
            return;
        const int64_t headerSize = version == 1 ? 8 : 12;
        r.need(headerSize, "variables header beyond the record");
        const int systemCount = r.i16(2);
        const int numericCount = r.i16(4);
        const int stringCount = r.i16(6);
        int64_t at = headerSize + (systemCount > 0 ? 4 * int64_t(systemCount) : 0);
        r.need(at, "system variables beyond the record");
        for (int i = 0; i < numericCount; ++i) {
            r.need(at + 56, "numeric variables beyond the record");
            m_current->numericVariables[fieldName(r.data + at, 32)] = le64f(r.data + at + 36);
            at += 56;
        }
        for (int i = 0; i < stringCount; ++i) {
            const int64_t textStart = at + (version == 1 ? 34 : 36);
            r.need(textStart, "string variables beyond the record");
            const int64_t length = version == 1 ? r.i16(at + 32) : r.i32(at + 32);
            if (length < 0)
                r.malformed("negative string variable length");
            r.need(textStart + length, "string variable text beyond the record");
            const char* text = reinterpret_cast<const char*>(r.data + textStart);
            const void* nul = std::memchr(text, '\0', size_t(length));
            const size_t n = nul ? size_t(static_cast<const char*>(nul) - text) : size_t(length);
            m_current->stringVariables[fieldName(r.data + at, 32)] = std::string(text, n);
            at = textStart + length;
        }
    }

    void folderStart(const Record& r)
    {
        const std::string name = fieldName(r.data, size_t(std::min<int64_t>(r.size, 32)));
        auto folder = std::make_unique<IgorFolder>(name, m_current->path + ":" + name, m_current);
        IgorFolder* made = folder.get();
        m_current->subfolders.push_back(std::move(folder));
        m_current = made;
    }

    void folderEnd(const Record& r)
    {
        if (m_current == m_root)
            r.malformed("data-folder end while the root folder is current");
        m_current = m_current->parent;
    }

    void wave(const Record& r)
    {
        r.need(2, "wave record without its version");
        if (r.i16(0) != 5)
            return;
        r.need(kWaveDataOffset, "wave headers beyond the record");
        const int type = r.i16(80);
        if (type != 0 && type != 2 && type != 4)
            return; // integer and complex waves are not kept

        const int64_t points = r.i32(76);
        if (points < 0)
            r.malformed("negative number of points");
        std::vector<int> dims(4);
        int64_t product = 1;
        bool dimensioned = false;
        for (int d = 0; d < 4; ++d) {
            dims[size_t(d)] = r.i32(132 + 4 * d);
            if (dims[size_t(d)] < 0)
                r.malformed("negative dimension size");
            if (dims[size_t(d)] > 0) {
                dimensioned = true;
                // Clamped before it multiplies: four sizes of up to 2^31 would overflow.
                constexpr int64_t limit = int64_t(1) << 40;
                product = product > limit / dims[size_t(d)] ? limit : product * dims[size_t(d)];
            }
        }
        if (dimensioned && product != points)
            r.malformed("dimension sizes that do not multiply to the number of points");

        const int64_t waveSize = r.i32(4);
        if (waveSize < kWaveHeaderSize)
            r.malformed("wave size smaller than the wave header");
        const int64_t dataSize = waveSize - kWaveHeaderSize;
        int64_t blocks[7]; // formula, note, data units and the four dimension units
        const int64_t blockFields[] = {8, 12, 16, 20, 24, 28, 32};
        for (int b = 0; b < 7; ++b) {
            blocks[b] = r.i32(blockFields[b]);
            if (blocks[b] < 0)
                r.malformed("negative block size");
        }
        int64_t labelSizes[4];
        for (int d = 0; d < 4; ++d) {
            labelSizes[d] = r.i32(36 + 4 * d);
            if (labelSizes[d] < 0)
                r.malformed("negative dimension label size");
        }
        const int64_t indexSize = r.i32(52);
        if (indexSize < 0)
            r.malformed("negative string index size");

        std::unique_ptr<IgorWave> wave;
        if (type == 0) {
            r.need(kWaveDataOffset + dataSize, "text block beyond the record");
            if (indexSize > r.size - kWaveDataOffset)
                r.malformed("string index table beyond the record");
            if (points * 4 > indexSize)
                r.malformed("string index table shorter than the number of points");
            const int64_t indexOffset = r.size - indexSize - kWaveDataOffset;
            const unsigned char* table = r.data + kWaveDataOffset + indexOffset;
            int64_t previous = 0;
            for (int64_t i = 0; i < points; ++i) {
                const int64_t end = le32s(table + 4 * i);
                if (end < previous || end > dataSize)
                    r.malformed("string index table that runs backwards or past the text block");
                previous = end;
            }
            wave = std::make_unique<IgorTextWave>(int(dataSize), int(indexOffset));
        } else {
            const int64_t width = type == 2 ? 4 : 8;
            r.need(kWaveDataOffset + points * width, "point data beyond the record");
            if (type == 2)
                wave = std::make_unique<IgorFloatWave>();
            else
                wave = std::make_unique<IgorDoubleWave>();
        }

        // Formula, note and units are skipped; the labels follow them.
        int64_t at = kWaveDataOffset + dataSize;
        for (int b = 0; b < 7; ++b)
            at += blocks[b];
        r.need(at, "formula, note or units beyond the record");
        for (int d = 0; d < 4; ++d) {
            r.need(at + labelSizes[d], "dimension labels beyond the record");
            for (int64_t l = 0; l + 32 <= labelSizes[d]; l += 32)
                wave->labels[size_t(d)].push_back(fieldName(r.data + at + l, 32));
            at += labelSizes[d];
        }

        wave->dims = dims;
        wave->numPoints = points;
        wave->setDataFromMemory(reinterpret_cast<const char*>(r.data + kWaveDataOffset), points);
        m_current->waves[fieldName(r.data + 92, 32)] = std::move(wave);
    }

    IgorFolder* m_current;
    IgorFolder* m_root;
};

} // namespace

IgorExperiment::IgorExperiment(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error("Unable to open file " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Unable to open file " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in)
        throw std::runtime_error("Problem reading entire file...");
    // One read into one buffer, left uninitialised until the read fills it; released on return.
    std::unique_ptr<unsigned char[]> file(new unsigned char[size_t(size) + 1]);
    if (size > 0 && !in.read(reinterpret_cast<char*>(file.get()), size))
        throw std::runtime_error("Problem reading entire file...");
    in.close();

    Reader(m_root).read(file.get(), size_t(size));
}

void IgorExperiment::printStructure() const
{
    printFolderStructure(m_root, 0, true);
}

void IgorExperiment::printFolderStructure(const IgorFolder& folder, unsigned indent, bool recursive)
{
    const std::string prefix(indent, ' ');
    std::cout << std::endl << prefix << "*** " << folder.name << " ***" << std::endl;
    if (!folder.numericVariables.empty()) {
        std::cout << prefix << "@vars:" << std::endl;
        for (const auto& [name, value] : folder.numericVariables)
            std::cout << prefix << name << " = " << value << std::endl;
    }
    if (!folder.stringVariables.empty()) {
        std::cout << prefix << "@strings:" << std::endl;
        for (const auto& [name, text] : folder.stringVariables)
            std::cout << prefix << name << " = " << text << std::endl;
    }
    if (!folder.waves.empty()) {
        std::cout << prefix << "@waves:" << std::endl;
        for (const auto& [name, wave] : folder.waves) {
            std::cout << prefix << name << "(" << wave->numPoints << ")" << " = [ ";
            wave->print(std::cout);
            std::cout << " ]" << std::endl;
        }
    }
    if (recursive) {
        for (const auto& sub : folder.subfolders)
            printFolderStructure(*sub, indent + 2, true);
    }
}
