#pragma once

// The file driver of the HDF5 files the layer writes; not part of the library's interface.
//
// It reads and writes a file as the library's plain POSIX driver does (the bytes on the disk are the
// same), and it keeps what became of the writes. The first write that the system refuses (a full disk,
// a file that may not grow) fails the library's call as usual, with the system's reason, unless the
// file is being closed; it is kept as the failure, and every later write is taken as done without
// being made, as is the refused one during a close: the library's closes of datasets and of the file,
// which write its own records, then always complete. A close that failed halfway would leave the
// library with a half-closed file that it crashes on later; the layer reports the kept failure itself
// instead (H5File::close, H5File::writeFailure).

#include <H5Ipublic.h>

#include <atomic>
#include <memory>

namespace h5output {

struct Outcome
{
    // The first error number the system gave for a write, a sync or a close of the file; 0 while
    // everything went in.
    std::atomic<int> error{0};
    // Set before the library closes the file: a refused write is kept as the failure and taken as done.
    std::atomic<bool> closing{false};
    // The file is given up: nothing more is written, nothing synced.
    std::atomic<bool> abandoned{false};
    // Whether the close syncs the file to the disk first (a file that is to replace another).
    bool syncOnClose = false;
};

// The driver, registered once; call under H5Lock.
hid_t driver();

// Makes the file-access property list open files through the driver, reporting to `outcome`.
// Throws H5Error when the library refuses it. Call under H5Lock.
void use(hid_t fileAccess, const std::shared_ptr<Outcome>& outcome);

} // namespace h5output
