#pragma once

#include "libs/libsrecords.h"

#include <QString>

class H5DataSet;
class H5File;
class H5Group;

// The reads of LIBS files that the core's HDF5 layer does not offer: compound records matched by
// member name, and parts of a dataset (one row, one element). Each call takes the HDF5 lock itself.
// Failures throw std::runtime_error naming the object.
namespace LIBS::hdf {

// A scalar shot-information record; every member must be there, integers and floats as declared.
PatternShotInfo readShotInfo(const H5DataSet& dataSet);
// A scalar spot size ("X" and "Y", integers), from a dataset or from an attribute of a group.
PatternSpotSize readSpotSize(const H5DataSet& dataSet);
PatternSpotSize readSpotSize(const H5Group& group, const QString& attribute);

// The dataset at a path from the root; a failure says "Unable to open the dataset "<path>": …".
H5DataSet openDataSet(const H5File& file, const QString& path);
// Where a group's object lies in its file: two links to one group give the same address.
quint64 objectAddress(const H5Group& group);

// `count` values of row `row` of a two-dimensional dataset, from column 0.
void readRow(const H5DataSet& dataSet, qint64 row, qint64 count, quint16* values);
// One element as a double: of a one-dimensional dataset when `row` is -1, else at (row, column).
double readElement(const H5DataSet& dataSet, qint64 row, qint64 column);

} // namespace LIBS::hdf
