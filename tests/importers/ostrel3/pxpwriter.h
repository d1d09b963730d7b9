#pragma once

// Packed experiments written field by field after the format's published layout: folders (records
// 9 and 10), variables (record 1, version 2) and version-5 waves (record 3) of doubles or text.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pxp {

struct Bytes
{
    std::string b;
    Bytes& raw(const std::string& s)
    {
        b += s;
        return *this;
    }
    Bytes& uint(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            b.push_back(char((v >> (8 * i)) & 0xff));
        return *this;
    }
    Bytes& i16(int v) { return uint(uint16_t(int16_t(v)), 2); }
    Bytes& i32(int64_t v) { return uint(uint32_t(int32_t(v)), 4); }
    Bytes& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return uint(bits, 8);
    }
    Bytes& name(const std::string& s, size_t width = 32)
    {
        std::string field = s.substr(0, width);
        field.resize(width, '\0');
        return raw(field);
    }
    Bytes& zeros(size_t n) { return raw(std::string(n, '\0')); }
};

struct Wave
{
    std::string name;
    bool text = false;
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<int> dims;       // empty: one dimension of all points
    int64_t declaredPoints = -1; // a point count written instead of the true one (when set)
};

inline Wave numeric(const std::string& name, std::vector<double> values, std::vector<int> dims = {})
{
    return Wave{name, false, std::move(values), {}, std::move(dims)};
}
inline Wave texts(const std::string& name, std::vector<std::string> values, std::vector<int> dims = {})
{
    return Wave{name, true, {}, std::move(values), std::move(dims)};
}

struct Folder
{
    std::string name;
    std::vector<std::pair<std::string, double>> numbers;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<Wave> waves;
    std::vector<Folder> folders;

    Folder& folder(const std::string& n)
    {
        for (Folder& f : folders)
            if (f.name == n) return f;
        folders.push_back(Folder{n, {}, {}, {}, {}});
        return folders.back();
    }
};

inline std::string record(int type, const std::string& data)
{
    return Bytes().uint(uint16_t(type), 2).i16(0).i32(int64_t(data.size())).raw(data).b;
}

inline std::string waveRecord(const Wave& w)
{
    const int64_t stored = int64_t(w.text ? w.strings.size() : w.numbers.size());
    const int64_t points = w.declaredPoints >= 0 ? w.declaredPoints : stored;
    Bytes data, index;
    if (w.text) {
        int32_t end = 0;
        for (const std::string& s : w.strings) {
            data.raw(s);
            end += int32_t(s.size());
            index.i32(end);
        }
    } else {
        for (double v : w.numbers)
            data.f64(v);
    }
    std::vector<int> dims = w.dims.empty() ? std::vector<int>{int(stored), 0, 0, 0} : w.dims;
    dims.resize(4, 0);
    Bytes d;
    d.i16(5).i16(0);
    d.i32(int64_t(320 + data.b.size())).i32(0).i32(0).i32(0);
    for (int i = 0; i < 8; ++i)
        d.i32(0);
    d.i32(int64_t(index.b.size())).i32(0).i32(0);
    const size_t header = d.b.size();
    d.zeros(12).i32(points).i16(w.text ? 0 : 4).zeros(10).name(w.name).zeros(8);
    for (int dim : dims)
        d.i32(dim);
    d.zeros(320 - (d.b.size() - header));
    d.raw(data.b).raw(index.b);
    return record(3, d.b);
}

inline std::string contents(const Folder& f)
{
    std::string out;
    if (!f.numbers.empty() || !f.strings.empty()) {
        Bytes v;
        v.i16(2).i16(0).i16(int(f.numbers.size())).i16(int(f.strings.size())).i16(0).i16(0);
        for (const auto& [n, x] : f.numbers)
            v.name(n).i16(0).i16(4).f64(x).f64(0.0).i32(0);
        for (const auto& [n, s] : f.strings)
            v.name(n).i32(int64_t(s.size())).raw(s);
        out += record(1, v.b);
    }
    for (const Wave& w : f.waves)
        out += waveRecord(w);
    for (const Folder& sub : f.folders)
        out += record(9, Bytes().name(sub.name).b) + contents(sub) + record(10, std::string());
    return out;
}

} // namespace pxp
