// The arrays of the imported-file records in the session file.

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "hdf5/h5group.h"
#include "log/log.h"
#include "ostrellogging.h"

#include <QVariantList>

#include <limits>
#include <stdexcept>

namespace {

// The stored arrays of a laser log, in their stored order.
constexpr ImportedLaserLogFile::LaserArrayName kStoredArrays[] = {
    ImportedLaserLogFile::laserstate,      ImportedLaserLogFile::lasertime,
    ImportedLaserLogFile::laserx,          ImportedLaserLogFile::lasery,
    ImportedLaserLogFile::laserz,          ImportedLaserLogFile::laserspotshape,
    ImportedLaserLogFile::laserspotheight, ImportedLaserLogFile::laserspotwidth,
    ImportedLaserLogFile::laserslitangle,  ImportedLaserLogFile::laserreprate};

// A property value as a list of T: a value of exactly that type as it is; a sequence whose every
// element converts; anything else gives an empty list.
template <typename T, typename Convert> QVector<T> vectorOf(const QVariant& value, Convert convert)
{
    if (value.userType() == qMetaTypeId<QVector<T>>()) return value.value<QVector<T>>();
    if (value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QStringList &&
        !value.canConvert<QVariantList>())
        return {};
    QVector<T> result;
    for (const QVariant& element : value.value<QVariantList>()) {
        bool ok = false;
        const T converted = convert(element, ok);
        if (!ok) return {};
        result.append(converted);
    }
    return result;
}

QVector<qint64> int64s(const QVariant& value)
{
    return vectorOf<qint64>(value, [](const QVariant& v, bool& ok) { return v.toLongLong(&ok); });
}

QVector<qint16> int16s(const QVariant& value)
{
    return vectorOf<qint16>(value, [](const QVariant& v, bool& ok) {
        const int x = v.toInt(&ok);
        ok = ok && x >= std::numeric_limits<qint16>::min() && x <= std::numeric_limits<qint16>::max();
        return qint16(x);
    });
}

QVector<QString> strings(const QVariant& value)
{
    return vectorOf<QString>(value, [](const QVariant& v, bool& ok) {
        ok = v.canConvert<QString>();
        return v.toString();
    });
}

} // namespace

QString OstrelImportedFile::arraysGroupName(const H5DataSet& dataset)
{
    return dataset.name() + QStringLiteral("_arrays");
}

// ---------------------------------------------------------------------------------------------------
// Laser logs: one compressed dataset of doubles per stored laser array.

void ImportedLaserLogFile::hdfWrite(H5DataSet& dataset, H5Group& parent)
{
    try {
        H5Group arrays = parent.createGroup(arraysGroupName(dataset));
        for (LaserArrayName name : kStoredArrays) {
            const QSharedPointer<OstrelArray>& array = m_arrays[size_t(name)];
            if (!array || array->is_empty()) continue;
            arrays.writeDataSet(storedKey(name), *array, H5DataSetOptions::compressed(1));
        }
    } catch (const std::exception& e) {
        OvLog().error(tr("Error writing laser log arrays to HDF5: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ImportedLaserLogFile::hdfRead(H5DataSet& dataset, H5Group& parent)
{
    try {
        const H5Group arrays = parent.group(arraysGroupName(dataset));
        for (LaserArrayName name : kStoredArrays) {
            const QString key = storedKey(name);
            if (!arrays.hasDataSet(key)) continue;
            QSharedPointer<OstrelArray>& array = m_arrays[size_t(name)];
            const H5DataSet stored = arrays.dataSet(key);
            // Read with the size checked against the file before anything is allocated.
            OstrelArray values;
            stored.read(values);
            // Into the shared vector when it is empty or of the same length, so its holders see the
            // values; of another length a new vector takes its place (resizing would free the storage
            // that views of the old one still point into).
            if (array && (array->is_empty() || array->n_elem == values.n_elem))
                *array = values;
            else
                array = QSharedPointer<OstrelArray>::create(std::move(values));
        }
    } catch (const std::exception& e) {
        OvLog().debug(tr("Could not read laser log arrays from HDF5: %1").arg(QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------------------------------------------
// Mass-spectrometer files: the four LIBS lists, each in its own type, as one compressed chunk like
// every dataset of the group.

void ImportedMassSpecFile::hdfWrite(H5DataSet& dataset, H5Group& parent)
{
    H5Group arrays = parent.createGroup(arraysGroupName(dataset));
    const QStringList& names = libsPropertyNames();
    // "LIBSDataPaths", "LIBSGlimraDataPaths", "LIBSICCDDataPaths", "LIBSFileIndices"
    if (hasProperty(names.at(0))) {
        const QVector<qint64> values = int64s(property(names.at(0)));
        if (!values.isEmpty())
            arrays.writeDataSet(names.at(0), std::vector<qint64>(values.begin(), values.end()),
                                H5DataSetOptions::compressed(1));
    }
    for (int i : {1, 2}) {
        if (!hasProperty(names.at(i))) continue;
        const QVector<QString> values = strings(property(names.at(i)));
        if (!values.isEmpty())
            arrays.writeDataSet(names.at(i), QStringList(values.toList()), H5DataSetOptions::compressed(1));
    }
    if (hasProperty(names.at(3))) {
        const QVector<qint16> values = int16s(property(names.at(3)));
        if (!values.isEmpty())
            arrays.writeDataSet(names.at(3), std::vector<qint16>(values.begin(), values.end()),
                                H5DataSetOptions::compressed(1));
    }
}

void ImportedMassSpecFile::hdfRead(H5DataSet& dataset, H5Group& parent)
{
    try {
        const QString groupName = arraysGroupName(dataset);
        if (!parent.hasMember(groupName)) return;
        const H5Group arrays = parent.group(groupName);
        // One listing of the arrays group: most records have no arrays, and asking for each
        // missing one by name cost more than the rest of the record.
        const QStringList present = arrays.memberNames();
        const QStringList& names = libsPropertyNames();
        for (int i = 0; i < names.size() && !present.isEmpty(); ++i) {
            const QString& name = names.at(i);
            if (!present.contains(name)) continue;
            QVariant value;
            try {
                const H5DataSet stored = arrays.dataSet(name);
                if (i == 0) {
                    std::vector<qint64> v;
                    stored.read(v);
                    if (!v.empty()) value = QVariant::fromValue(QVector<qint64>(v.begin(), v.end()));
                } else if (i == 3) {
                    std::vector<qint16> v;
                    stored.read(v);
                    if (!v.empty()) value = QVariant::fromValue(QVector<qint16>(v.begin(), v.end()));
                } else {
                    const QStringList v = stored.readStrings();
                    if (!v.isEmpty()) value = QVariant::fromValue(v.toVector());
                }
            } catch (const std::exception& e) {
                qCDebug(lcData) << "Error reading dataset" << name << "from group" << arrays.path()
                                << "Error:" << e.what();
            }
            if (value.isValid()) setProperty(name, value);
        }
    } catch (const std::exception& e) {
        OvLog().debug(tr("Could not read metadata arrays from HDF5: %1").arg(QString::fromUtf8(e.what())));
    }
}
