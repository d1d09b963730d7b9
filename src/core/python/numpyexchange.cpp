#include "python/numpyexchange.h"

#include "python/pythonheaders.h"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL ostrel_numpy_api
#pragma push_macro("slots")
#undef slots
#include <numpy/arrayobject.h>
#pragma pop_macro("slots")

#include <cstring>
#include <stdexcept>

namespace {

const char* const kImportFailure = "numpy.core.multiarray failed to import";

// numpy's own import sequence; on failure the pending error is printed and replaced by ImportError.
bool loadNumpy()
{
    if (PyArray_API)
        return true;
    if (_import_array() < 0) {
        PyErr_Print();
        PyErr_SetString(PyExc_ImportError, kImportFailure);
        return false;
    }
    return true;
}

template <typename Holder>
void releaseCapsule(PyObject* capsule)
{
    delete static_cast<Holder*>(PyCapsule_GetPointer(capsule, nullptr));
}

// Sets the capsule holding the shared pointer as the array's base; the array then keeps the storage.
template <typename T>
PyObject* withOwner(PyObject* array, const QSharedPointer<T>& owner)
{
    if (!array)
        return nullptr;
    using Holder = QSharedPointer<T>;
    PyObject* capsule = PyCapsule_New(new Holder(owner), nullptr, &releaseCapsule<Holder>);
    if (!capsule) {
        Py_DECREF(array);
        return nullptr;
    }
    // Takes the capsule's reference, also when it fails.
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), capsule) < 0) {
        Py_DECREF(array);
        return nullptr;
    }
    return array;
}

PyObject* copyOf(PyObject* view)
{
    if (!view)
        return nullptr;
    PyObject* copy = PyArray_NewCopy(reinterpret_cast<PyArrayObject*>(view), NPY_CORDER);
    Py_DECREF(view);
    return copy;
}

[[noreturn]] void castFailure()
{
    PyErr_Clear();
    throw std::runtime_error("Couldn't cast object to PyArrayObject");
}

// numpy's generic conversion to a C-contiguous array of the type with exactly one dimension; with
// forceCast also from element types that do not convert safely (signed to unsigned integers).
PyArrayObject* convertToVector(PyObject* obj, int type, bool forceCast = false)
{
    const int flags = NPY_ARRAY_DEFAULT | (forceCast ? NPY_ARRAY_FORCECAST : 0);
    PyObject* array = PyArray_FromAny(obj, PyArray_DescrFromType(type), 1, 1, flags, nullptr);
    if (!array)
        castFailure();
    return reinterpret_cast<PyArrayObject*>(array);
}

template <typename T>
void copyStrided(PyArrayObject* array, T* target)
{
    const npy_intp n = PyArray_DIM(array, 0);
    const npy_intp stride = PyArray_STRIDE(array, 0);
    const char* source = static_cast<const char*>(PyArray_DATA(array));
    if (stride == npy_intp(sizeof(T))) {
        if (n)
            std::memcpy(target, source, size_t(n) * sizeof(T));
        return;
    }
    for (npy_intp i = 0; i < n; ++i)
        std::memcpy(target + i, source + i * stride, sizeof(T));
}

} // namespace

bool numpyAvailable()
{
    if (loadNumpy())
        return true;
    PyErr_Clear();
    return false;
}

PyObject* ostrelArrayToNumpy(QSharedPointer<OstrelArray> vec, bool view)
{
    if (!loadNumpy())
        return nullptr;
    if (!vec)
        vec = QSharedPointer<OstrelArray>::create();
    npy_intp dims[1] = {npy_intp(vec->n_elem)};
    PyObject* array = PyArray_SimpleNewFromData(1, dims, NPY_FLOAT64, vec->memptr());
    if (!view)
        return copyOf(array);
    return withOwner(array, vec);
}

QSharedPointer<OstrelArray> numpyToOstrelArray(PyObject* obj)
{
    if (!loadNumpy()) {
        PyErr_Clear();
        throw std::runtime_error(kImportFailure);
    }
    if (!obj)
        throw std::runtime_error("Object is null");

    PyArrayObject* source = nullptr;
    const bool exactArray = Py_TYPE(obj) == &PyArray_Type;
    // Only native-order, aligned doubles are copied as they lie; every other layout (swapped bytes,
    // unaligned or strided storage, other element types) goes through numpy's own conversion.
    PyArrayObject* asArray = reinterpret_cast<PyArrayObject*>(obj);
    if (exactArray && PyArray_TYPE(asArray) == NPY_FLOAT64 && PyArray_ISNOTSWAPPED(asArray)
        && PyArray_ISALIGNED(asArray) && PyArray_NDIM(asArray) >= 1) {
        Py_INCREF(obj);
        source = reinterpret_cast<PyArrayObject*>(obj);
    } else if ((exactArray && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(obj)) == 0) || PyFloat_CheckExact(obj)
               || PyLong_CheckExact(obj)) {
        const double value = PyFloat_AsDouble(obj);
        if (value == -1.0 && PyErr_Occurred())
            castFailure();
        return QSharedPointer<OstrelArray>::create(OstrelArray{value});
    } else {
        source = convertToVector(obj, NPY_FLOAT64);
    }

    if (PyArray_NDIM(source) > 1) {
        Py_DECREF(source);
        throw std::runtime_error("Expected a 1d array");
    }
    const npy_intp n = PyArray_DIM(source, 0);
    auto result = QSharedPointer<OstrelArray>::create(arma::uword(n), arma::fill::none);
    copyStrided(source, result->memptr());
    Py_DECREF(source);
    return result;
}

PyObject* matToNumpy(QSharedPointer<arma::mat> m, bool view)
{
    if (!loadNumpy())
        return nullptr;
    if (!m)
        m = QSharedPointer<arma::mat>::create();
    npy_intp dims[2] = {npy_intp(m->n_cols), npy_intp(m->n_rows)};
    PyObject* array = PyArray_SimpleNewFromData(2, dims, NPY_FLOAT64, m->memptr());
    if (!view)
        return copyOf(array);
    return withOwner(array, m);
}

PyObject* fmatToNumpy(QSharedPointer<arma::fmat> m, bool view)
{
    if (!loadNumpy())
        return nullptr;
    if (!m)
        m = QSharedPointer<arma::fmat>::create();
    npy_intp dims[2] = {npy_intp(m->n_cols), npy_intp(m->n_rows)};
    PyObject* array = PyArray_SimpleNewFromData(2, dims, NPY_FLOAT32, m->memptr());
    if (!view)
        return copyOf(array);
    return withOwner(array, m);
}

PyObject* uvecToNumpy(const arma::Col<arma::u64>& v)
{
    if (!loadNumpy())
        return nullptr;
    npy_intp dims[1] = {npy_intp(v.n_elem)};
    PyObject* array = PyArray_SimpleNew(1, dims, NPY_UINT64);
    if (array && v.n_elem)
        std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), v.memptr(), v.n_elem * sizeof(arma::u64));
    return array;
}

QSharedPointer<arma::Col<arma::u64>> numpyToUvec(PyObject* obj)
{
    if (!loadNumpy()) {
        PyErr_Clear();
        throw std::runtime_error(kImportFailure);
    }
    if (!obj)
        throw std::runtime_error("Object is null");
    PyArrayObject* source = convertToVector(obj, NPY_UINT64, true);
    const npy_intp n = PyArray_DIM(source, 0);
    auto result = QSharedPointer<arma::Col<arma::u64>>::create(arma::uword(n), arma::fill::none);
    copyStrided(source, result->memptr());
    Py_DECREF(source);
    return result;
}
