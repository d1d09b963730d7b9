#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QSharedPointer>

struct _object;
typedef _object PyObject;

// Moving numbers between the program's vectors and matrices and numpy arrays. Every function needs the
// interpreter lock. A view is built over the vector's own storage (no copy) and keeps the shared vector
// alive through its base object, so it stays valid after the channel has let the vector go; a copy owns
// its memory. Functions returning arrays give a new reference, or null with ImportError
// "numpy.core.multiarray failed to import" set when numpy cannot be loaded.

OSTREL_CORE_EXPORT PyObject* ostrelArrayToNumpy(QSharedPointer<OstrelArray> vec, bool view);
// A new vector holding a copy of the object's numbers: a float64 array of at least one dimension is
// taken as it is; a zero-dimensional array, a Python float or int gives one value; anything else goes
// through numpy's conversion to a one-dimensional float64 array (so numpy scalars and bools, which have
// no dimension, are refused). Throws std::runtime_error "Object is null", "Couldn't cast object to
// PyArrayObject" or "Expected a 1d array".
OSTREL_CORE_EXPORT QSharedPointer<OstrelArray> numpyToOstrelArray(PyObject* obj);
// Two-dimensional arrays of shape (columns, rows): row j of the array is column j of the matrix.
OSTREL_CORE_EXPORT PyObject* matToNumpy(QSharedPointer<arma::mat> m, bool view);
OSTREL_CORE_EXPORT PyObject* fmatToNumpy(QSharedPointer<arma::fmat> m, bool view);
// Index vectors: always a copy; unsigned 64-bit.
OSTREL_CORE_EXPORT PyObject* uvecToNumpy(const arma::Col<arma::u64>& v);
OSTREL_CORE_EXPORT QSharedPointer<arma::Col<arma::u64>> numpyToUvec(PyObject* obj);

// Whether numpy's C interface is loaded (loading it when needed).
OSTREL_CORE_EXPORT bool numpyAvailable();
