#pragma once

#include "ostrelcore_global.h"

#include <mutex>
#include <stdexcept>
#include <string>

// The one lock of every call into the HDF5 library. Debian's HDF5 C library is built thread-safe,
// its C++ interface is not: every operation of H5File, H5Group and H5DataSet (their construction,
// copies and destruction included) holds this lock, and so must any code that uses the library's
// objects itself (H5File::h5() and the like) or calls the library from elsewhere. It is recursive, so
// an operation may call another.
OSTREL_CORE_EXPORT std::recursive_mutex& hdf5Mutex();

class H5Lock
{
public:
    H5Lock() : m_guard(hdf5Mutex()) {}
    H5Lock(const H5Lock&) = delete;
    H5Lock& operator=(const H5Lock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_guard;
};

// What the HDF5 layer throws: a failure of the library (its text names the action and the object,
// then the library's own description) or a request the file cannot answer (a missing member).
class OSTREL_CORE_EXPORT H5Error : public std::runtime_error
{
public:
    explicit H5Error(const std::string& what) : std::runtime_error(what) {}
    ~H5Error() override;
};
