#pragma once

#include "hdf5/h5dataset.h"
#include "hdf5/h5lock.h"
#include "hdf5/h5storedtype.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace H5 {
class Group;
}

// One group of an HDF5 file: its sub-groups, datasets and attributes. With H5File and H5DataSet the
// one small layer over the HDF5 C++ interface that the session file, the file records and the
// importers share, so that none of them (nor the plug-ins) needs the library itself. Names may be
// paths relative to the group. Failures of the library arrive as std::runtime_error.
class OSTREL_CORE_EXPORT H5Group
{
public:
    explicit H5Group(const H5::Group& group);
    H5Group(const H5Group& other);
    H5Group& operator=(const H5Group& other);
    ~H5Group();

    // Absolute path of the group inside its file ("/" for the root).
    QString path() const;
    // The text after the last "/" of the path; empty for the root.
    QString name() const;

    // Throws H5Error naming the group and its file when the group's header, its member index or its
    // attribute index and heaps claim more bytes than the file has.
    void requireIntact() const;

    bool hasMember(const QString& name) const;
    bool hasGroup(const QString& name) const;
    bool hasDataSet(const QString& name) const;
    // Own names of the direct members, in the file's order.
    QStringList memberNames() const;
    QStringList groupNames() const;
    QStringList dataSetNames() const;

    // Creates the group, and missing groups on its path; a member of that name already there is an error.
    H5Group createGroup(const QString& name);
    // Throws std::runtime_error when there is no such group.
    H5Group group(const QString& name) const;
    // Throws std::runtime_error when there is no such dataset.
    H5DataSet dataSet(const QString& name) const;

    // A new one-dimensional dataset holding the values in the matching native type; a member of that
    // name already there is an error.
    H5DataSet writeDataSet(const QString& name, const double* values, quint64 n,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const OstrelArray& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<double>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<float>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<qint64>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<qint32>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<qint16>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<quint16>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    H5DataSet writeDataSet(const QString& name, const std::vector<quint8>& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    // Each text as one variable-length UTF-8 string.
    H5DataSet writeDataSet(const QString& name, const QStringList& values,
                           const H5DataSetOptions& options = H5DataSetOptions());
    // The same for texts already in UTF-8 (each ends at its first zero byte, as C strings do).
    H5DataSet writeDataSet(const QString& name, const std::vector<QByteArray>& utf8Texts,
                           const H5DataSetOptions& options = H5DataSetOptions());
    // A scalar dataset holding one variable-length UTF-8 string.
    H5DataSet writeText(const QString& name, const QString& text);
    // Removes the link to a member; throws when there is none.
    void remove(const QString& name);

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
    H5::Group& h5();
    const H5::Group& h5() const;

private:
    std::unique_ptr<H5::Group> m_group;
};
