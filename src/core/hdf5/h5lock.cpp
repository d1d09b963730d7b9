/*
 * Defines the one mutex behind H5Lock, created on first use.
 */
#include "hdf5/h5lock.h"

std::recursive_mutex& hdf5Mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

H5Error::~H5Error() = default;
