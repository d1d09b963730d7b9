#pragma once

#include "ostrelcore_global.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The waves of an Igor Pro packed experiment that the reader keeps: text waves and 32-bit and
// 64-bit floating-point waves. Element (i, j, k) of a multi-dimensional wave is point
// i + (j + k x columns) x rows: rows vary fastest.
class OSTREL_CORE_EXPORT IgorWave
{
public:
    virtual ~IgorWave() = default;
    // Takes the points from the wave data of a record; the reader has checked that they lie inside it.
    virtual void setDataFromMemory(const char* data, int64_t points) = 0;
    // A short preview of the values: the first four, "..." when there are more, and the last four
    // when there are at least nine.
    virtual void print(std::ostream& out) const = 0;

    int64_t numPoints = 0;
    std::vector<int> dims = std::vector<int>(4, 0);
    std::vector<std::vector<std::string>> labels = std::vector<std::vector<std::string>>(4);
};

class OSTREL_CORE_EXPORT IgorNumericWave : public IgorWave
{
public:
    enum WaveType { Float = 0, Double = 1 };

    explicit IgorNumericWave(WaveType type) : m_type(type) {}
    WaveType type() const { return m_type; }

    // Indices are not checked: callers keep them inside the wave.
    virtual double at(int i, int j, int k) const = 0;
    virtual double at(int i, int j) const = 0;
    virtual double at(int i) const = 0;
    // The sample buffer: numPoints floats or doubles.
    virtual const void* data() const = 0;

    void print(std::ostream& out) const override;

protected:
    int64_t index(int i, int j, int k) const { return i + (j + int64_t(k) * dims[1]) * int64_t(dims[0]); }

private:
    WaveType m_type;
};

class OSTREL_CORE_EXPORT IgorFloatWave : public IgorNumericWave
{
public:
    IgorFloatWave() : IgorNumericWave(Float) {}

    void setDataFromMemory(const char* data, int64_t points) override;
    double at(int i, int j, int k) const override { return double(values[size_t(index(i, j, k))]); }
    double at(int i, int j) const override { return double(values[size_t(index(i, j, 0))]); }
    double at(int i) const override { return double(values[size_t(i)]); }
    const void* data() const override { return values.data(); }

    std::vector<float> values;
};

class OSTREL_CORE_EXPORT IgorDoubleWave : public IgorNumericWave
{
public:
    IgorDoubleWave() : IgorNumericWave(Double) {}

    void setDataFromMemory(const char* data, int64_t points) override;
    double at(int i, int j, int k) const override { return values[size_t(index(i, j, k))]; }
    double at(int i, int j) const override { return values[size_t(index(i, j, 0))]; }
    double at(int i) const override { return values[size_t(i)]; }
    const void* data() const override { return values.data(); }

    std::vector<double> values;
};

class OSTREL_CORE_EXPORT IgorTextWave : public IgorWave
{
public:
    // textSize: bytes of the text block at the start of the wave data; indexOffset: where the table
    // of string end offsets starts, from the start of the wave data.
    IgorTextWave(int textSize, int indexOffset) : textSize(textSize), indexOffset(indexOffset) {}

    void setDataFromMemory(const char* data, int64_t points) override;
    void print(std::ostream& out) const override;

    // Copies of the strings; an index outside them throws std::out_of_range.
    std::string at(int i) const { return strings.at(size_t(i)); }
    std::string at(int i, int j) const { return at(i, j, 0); }
    std::string at(int i, int j, int k) const;

    std::vector<std::string> strings;
    int textSize = 0;
    int indexOffset = 0;
};
