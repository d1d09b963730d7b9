#pragma once

#include "hdf5/h5dataset.h"
#include "hdf5/h5group.h"
#include "ostrelcore_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Reads of parts of HDF5 objects that the whole-dataset calls of H5DataSet leave out: blocks
// (hyperslabs) of a numeric dataset, the members of compound records by name, the elements of a
// fixed-length text dataset and the stored bytes of an attribute. Every request is checked against the
// object's extent, and counts against the bytes the file stores, before anything is allocated; the
// library's failures arrive as H5Error, like everywhere in the layer.
namespace h5parts {

// A dataset opened with a chunk cache of the given size (bytes), for reads that visit every chunk
// once per block: the library's default of 1 MiB would read a chunk larger than that again for every
// block that touches it.
OSTREL_CORE_EXPORT H5DataSet openWithChunkCache(const H5Group& group, const QString& name,
                                                quint64 cacheBytes);

// Refuses a numeric dataset whose extent claims more values than its stored bytes can hold (plain
// storage holds every byte, deflated chunks at most 1032 times their size), so that a damaged or
// hostile extent never becomes an allocation. Throws H5Error naming the dataset and file.
OSTREL_CORE_EXPORT void requireStoredValues(const H5DataSet& dataSet);

// Reads the block at offset with the given count (one entry per dimension, as many as the dataset
// has) as floats into out, which holds n = the product of the counts. Throws when the block leaves the
// extent, n does not match, or the dataset does not hold numbers.
OSTREL_CORE_EXPORT void readBlock(const H5DataSet& dataSet, const std::vector<quint64>& offset,
                                  const std::vector<quint64>& count, float* out, quint64 n);

// One member of a compound record as the reader wants it in memory: an unsigned 64-bit integer, a
// 32-bit float, or a fixed-length text of textBytes bytes (NUL-terminated).
struct Member
{
    enum Kind { UInt64, Float32, Text };
    QString name;
    Kind kind = Float32;
    int textBytes = 0;
};

// The values of one member over all records, in record order: integers, floats or texts (each cut
// at its first NUL), by the member's kind.
struct Column
{
    std::vector<quint64> integers;
    std::vector<float> floats;
    QList<QByteArray> texts;
};

// Every record of a one-dimensional compound dataset, the members picked by name and converted by
// the library. A member that is missing, or stored in a class that cannot become the asked kind (a
// text as a number, a number as a text, a variable-length text), is an error naming it.
OSTREL_CORE_EXPORT std::vector<Column> readCompound(const H5DataSet& dataSet,
                                                    const std::vector<Member>& members);

// The elements of a one-dimensional dataset of fixed-length texts, each the bytes of its element up
// to the first NUL (no character set applied).
OSTREL_CORE_EXPORT QList<QByteArray> readFixedTexts(const H5DataSet& dataSet);

// The stored bytes of an attribute, read with its own type, up to the first NUL byte; a
// variable-length text gives its characters. Throws when there is no such attribute.
OSTREL_CORE_EXPORT QByteArray attributeBytes(const H5Group& group, const QString& name);

} // namespace h5parts
