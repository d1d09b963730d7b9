#include "igor/igorwave.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Little-endian values assembled from bytes, so nothing depends on alignment or the host's order.
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const unsigned char* p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// The file's little-endian samples into host values: one copy where the host is little-endian too,
// value by value otherwise.
template <typename T, typename Bits, typename Assemble>
void copySamples(std::vector<T>& values, const char* data, int64_t points, Assemble assemble)
{
    values.resize(size_t(points));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)assemble;
    if (points > 0)
        std::memcpy(values.data(), data, size_t(points) * sizeof(T));
#else
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (int64_t i = 0; i < points; ++i) {
        const Bits bits = assemble(bytes + sizeof(T) * size_t(i));
        std::memcpy(&values[size_t(i)], &bits, sizeof(T));
    }
#endif
}

template <typename Value>
void printPreview(std::ostream& out, int64_t n, const Value& value)
{
    for (int64_t i = 0; i < std::min<int64_t>(n, 4); ++i) {
        value(out, i);
        out << ' ';
    }
    if (n > 4)
        out << "...";
    if (n >= 9) {
        for (int64_t i = n - 4; i < n; ++i) {
            value(out, i);
            out << ' ';
        }
    }
}

} // namespace

void IgorNumericWave::print(std::ostream& out) const
{
    printPreview(out, numPoints, [this](std::ostream& o, int64_t i) { o << at(int(i)); });
}

void IgorFloatWave::setDataFromMemory(const char* data, int64_t points)
{
    copySamples<float, uint32_t>(values, data, points, le32);
}

void IgorDoubleWave::setDataFromMemory(const char* data, int64_t points)
{
    copySamples<double, uint64_t>(values, data, points, le64);
}

void IgorTextWave::setDataFromMemory(const char* data, int64_t points)
{
    const auto* index = reinterpret_cast<const unsigned char*>(data + indexOffset);
    strings.clear();
    strings.reserve(size_t(points));
    uint32_t start = 0;
    for (int64_t i = 0; i < points; ++i) {
        // The reader refuses tables that run backwards or past the text; kept inside it here as well.
        const uint32_t end = std::min<uint32_t>(std::max(le32(index + 4 * i), start), uint32_t(std::max(textSize, 0)));
        const char* text = data + start;
        const void* nul = std::memchr(text, '\0', end - start);
        strings.emplace_back(text, nul ? size_t(static_cast<const char*>(nul) - text) : size_t(end - start));
        start = end;
    }
}

std::string IgorTextWave::at(int i, int j, int k) const
{
    const int64_t point = i + (j + int64_t(k) * dims[1]) * int64_t(dims[0]);
    if (point < 0)
        throw std::out_of_range("IgorTextWave::at: index out of range");
    return strings.at(size_t(point));
}

void IgorTextWave::print(std::ostream& out) const
{
    printPreview(out, int64_t(strings.size()), [this](std::ostream& o, int64_t i) { o << '"' << strings[size_t(i)] << '"'; });
}
