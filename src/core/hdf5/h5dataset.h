#pragma once

#include "hdf5/h5lock.h"
#include "hdf5/h5storedtype.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

namespace H5 {
class DataSet;
}

// How a dataset is laid out in its file. Contiguous and uncompressed by default; deflate needs a
// chunked layout and turns it on. An empty dataset is always stored contiguously.
struct OSTREL_CORE_EXPORT H5DataSetOptions
{
    bool chunked = false;
    // Elements per chunk; 0 makes the whole extent one chunk.
    quint64 chunkElements = 0;
    // Deflate level 0-9; -1 leaves the data uncompressed.
    int deflateLevel = -1;

    // One chunk over the whole extent, compressed with deflate at the given level.
    static H5DataSetOptions compressed(int level = 1)
    {
        H5DataSetOptions options;
        options.chunked = true;
        options.deflateLevel = level;
        return options;
    }
};

// One dataset of an HDF5 file: its extent, its layout and its values, read in one call each.
// Numbers are converted by the library from the stored type to the type asked for. Failures of the
// library arrive as std::runtime_error.
class OSTREL_CORE_EXPORT H5DataSet
{
public:
    explicit H5DataSet(const H5::DataSet& dataSet);
    H5DataSet(const H5DataSet& other);
    H5DataSet& operator=(const H5DataSet& other);
    ~H5DataSet();

    // Absolute path inside the file, and the own name (the text after its last "/").
    QString path() const;
    QString name() const;

    // Number of dimensions (0 for a scalar dataset) and the extent of each; empty for a scalar dataset.
    int rank() const;
    QVector<quint64> dimensions() const;
    quint64 elementCount() const;
    // Chunk extent per dimension; empty for a contiguous dataset.
    QVector<quint64> chunkDimensions() const;
    // Level of the deflate filter; -1 when the data are not deflated.
    int deflateLevel() const;
    bool holdsText() const;
    H5StoredType storedType() const;
    // Bytes the values take in the file (compressed, when they are); 0 while none were written.
    quint64 storageSize() const;

    // All values, in storage order, converted to the element type asked for.
    void read(std::vector<double>& values) const;
    void read(std::vector<float>& values) const;
    void read(std::vector<qint64>& values) const;
    void read(std::vector<qint32>& values) const;
    void read(std::vector<qint16>& values) const;
    void read(std::vector<quint16>& values) const;
    void read(std::vector<quint8>& values) const;
    // Resizes the vector to the number of elements (a column stays a column, a row a row).
    void read(OstrelArray& values) const;
    // Reads into memory the caller owns; n must be the number of elements.
    void read(double* values, quint64 n) const;
    QStringList readStrings() const;
    // Refuses (H5Error naming the dataset) texts longer than maxBytes before reading them.
    QStringList readStrings(quint64 maxBytes) const;
    // Writes over the stored values in place (the dataset keeps its type, layout and attributes):
    // n doubles into a dataset of exactly n elements, or a text into a string dataset of one element.
    void write(const double* values, quint64 n);
    void writeText(const QString& text);
    // The first (for a scalar dataset, the only) text.
    QString readText() const;
    QString readText(quint64 maxBytes) const;

    bool hasAttribute(const QString& name) const;
    QStringList attributeNames() const;
    QString textAttribute(const QString& name) const;
    // Refuses (H5Error naming the attribute) a text longer than maxBytes before reading it.
    QString textAttribute(const QString& name, quint64 maxBytes) const;
    double numberAttribute(const QString& name) const;
    void setAttribute(const QString& name, const QString& value);
    void setAttribute(const QString& name, double value);
    // 64-bit integer (qint64) and 32-bit integer (an int argument) attributes.
    void setAttribute(const QString& name, qint64 value);
    void setAttribute(const QString& name, qint32 value);
    // The type the attribute is stored in; throws when there is no such attribute.
    H5StoredType attributeType(const QString& name) const;

    // The library's own object, for code that calls the library itself under H5Lock.
    H5::DataSet& h5();
    const H5::DataSet& h5() const;

private:
    std::unique_ptr<H5::DataSet> m_dataSet;
};
